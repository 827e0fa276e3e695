# SPDX-License-Identifier: MIT
"""arm64 (AArch64): the meaning of each instruction the lifter models
(ARM64), the machine state it keeps, and the lift of one function.

The ABI (AAPCS64): x and mu arrive in d0 and d1, the result leaves in d0,
the return address in x30; x19-x29, sp and d8-d15 are the caller's. The
rounding mode is FPCR.RMode. The proof assumes FPCR.FZ (flush-to-zero),
FPCR.DN (default NaN) and FPCR.AH (alternate handling, under which fneg
leaves a NaN's sign alone) clear, as Linux starts every thread; the header
names them as the caller's modes. There is no red zone: a function writes
only between sp and the sp it was entered with. test_prove.py runs
cases.S, beside this file, under qemu-user, with every entry of ARM64
exercised, and compares each lift with it.
"""

import re
import struct

from lifting import (LIBM, LiftError, LoadError, MachineState, Path, arithmetic, bv, compare,
                     decoded, flip, instruction, libm, split_instruction, walk)

NAME = "arm64"
TARGET = "arm64"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "aarch64-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=aarch64-linux-gnu",)
# GCC places the formula path at the branch's target (b.pl), not as the
# fall-through: the layout property is x86-64's only (docs/development.md).
FALLS_THROUGH = False

CALLEE_SAVED = tuple("x%d" % n for n in range(19, 30))
CALLER_SAVED = tuple("x%d" % n for n in range(0, 19))
KEPT_FP = tuple("d%d" % n for n in range(8, 16))


# The control (control.S, beside this file) proves; each of these, the
# control built with -DWRONG_<NAME>, plants one fault a caller sees (under
# qemu-user: a changed callee-saved register, a clobbered caller's frame,
# a crash, a wrong result, the caller's flags or rounding mode changed):
# (name, the function it is in, words of the refusal, or None where the
# proof refutes it with a counterexample).
WRONG_LIBRARIES = (
    ("flags_clobbered", "Q", "does not model it"),
    ("return_slot", "P", "is not to the caller"),
    ("caller_frame", "Q", "outside the function's frame"),
    ("partial_overlap", "P", "does not model it"),
    ("callee_saved_general", "Q", "x19, which the caller keeps"),
    ("callee_saved_fp", "Q", "d8, which the caller keeps"),
    ("caller_saved_general", "P", "no address the lifter knows"),
    ("caller_saved_fp", "P", "a read of d7"),
    ("writable_constant", "Q", "writable segment"),
    ("rounding_mode", "Q", "read vmq_cdf_exponential_Q+0x0 differently"),
    ("flags_written", "Q", "read vmq_cdf_exponential_Q+0x0 differently"),
)


def split(text):
    return split_instruction(text, "//")


def _number(text):
    """An immediate as both decoders print it: #-16, #0x0, #0000000000000000
    (llvm's movi), #1.0e+00, or a bare hex branch target."""
    text = text.lstrip("#")
    if re.fullmatch(r"-?\d+\.\d*(e[+-]\d+)?", text):
        return float(text)
    if re.fullmatch(r"0{2,}", text):
        return 0
    return int(text, 0)


TARGETED = ("b", "bl", "adrp", "adr", "cbz", "cbnz", "tbz", "tbnz")


def normal(text):
    """One decoder's reading in a form both print alike."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("//")[0]).strip()
    mnemonic, operands = split(text) if text else ("", [])
    mnemonic = {"b.hs": "b.cs", "b.lo": "b.cc"}.get(mnemonic, mnemonic)
    out = []
    for i, o in enumerate(operands):
        if mnemonic.split(".")[0] in TARGETED and i == len(operands) - 1 and \
                re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        else:
            out.append(re.sub(r"#[-0-9a-fx.e+]+", lambda m: "#%r" % (_number(m.group(0)),), o))
    return mnemonic, out


def is_d(operand):
    return re.fullmatch(r"d([0-9]|[12][0-9]|3[01])", operand) is not None


class State(MachineState):
    """The machine while one path is lifted: the d registers (64-bit terms;
    a scalar write clears the rest of the vector register, which no entry
    reads), the general registers as cells (a register's value at entry, an
    address, a frame address, a function, or a 64-bit term), the stack
    slots, NZCV as the last comparison set it, and sp as an offset from its
    value at entry."""

    COPIED = ("fregs", "gprs", "stack")

    def __init__(self, ctx, image, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.fregs = {"d0": x, "d1": "MU"}
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED + ("x30",)}
        self.nzcv = None
        self.flags_from = "nothing (no comparison yet)"
        self.sp, self.stack = 0, {}
        self.path = Path()
        self.next_pc = None
        self.forks = []

    def d(self, reg):
        if reg not in self.fregs:
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        value = self.fregs[reg]
        if value == "MU":
            self.path.reads_mu = True
            value = self.mu
        return value

    def set_d(self, reg, value):
        if not is_d(reg):
            raise LiftError("a write to %s: only scalar d registers are modelled" % reg)
        if reg in KEPT_FP:
            raise LiftError("a write to %s, which the caller keeps" % reg)
        self.fregs[reg] = value

    def gpr(self, reg):
        if reg == "sp":
            return ("frame", self.sp)
        if reg not in self.gprs:
            raise LiftError("a read of %s" % reg)
        return self.gprs[reg]

    def set_gpr(self, reg, cell):
        if reg == "sp":
            if cell[0] != "frame":
                raise LiftError("sp set from something not in the frame")
            self.sp = cell[1]
        elif reg in self.gprs:
            self.gprs[reg] = cell
        else:
            raise LiftError("a write to %s" % reg)

    def address(self, operand):
        """(base cell, offset, writeback) of [xN, #imm], [xN, #imm]! or [xN]."""
        m = re.fullmatch(r"\[(\w+)(?:, #(-?\w+))?\](!?)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.gpr(m.group(1)), int(m.group(2) or "0", 0), m.group(1), m.group(3) == "!"

    def load(self, base, offset, size):
        """SIZE bytes at BASE + OFFSET: a stack cell, a constant, or a GOT slot."""
        if base[0] == "frame":
            cell = self.stack.get(base[1] + offset)
            if cell is None:
                raise LiftError("a load from the stack at %+d, which holds nothing the function "
                                "stored" % (base[1] + offset))
            return cell
        if base[0] != "address":
            raise LiftError("a load through a register that holds no address the lifter knows")
        where = base[1] + offset
        try:
            name = self.image.slot_symbol(where)
            return ("function", name)
        except LoadError:
            pass
        try:
            raw = self.image.constant(where, size)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return ("data", bv(struct.unpack(self.image.endian + "Q", raw)[0]))

    def store(self, base, offset, cell):
        if base[0] != "frame":
            raise LiftError("a store through something not in the frame: the functions may "
                            "write their own stack only")
        where = base[1] + offset
        if where + 8 > 0 or where < self.sp:
            raise LiftError("a store at %+d from sp at entry, outside the function's frame"
                            % where)
        self.stack[where] = cell

    def call(self, cell, tail):
        if cell[0] != "function" or cell[1] not in LIBM:
            raise LiftError("a call of %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % (cell,))
        name = cell[1]
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.sp % 16:
            raise LiftError("a call with sp at %+d from its value at entry: the ABI wants it "
                            "16-byte aligned" % self.sp)
        argument = self.d("d0")
        self.path.call = (name, argument, libm(name, argument))
        if tail:
            return
        # The callee may change every d register but d8-d15, the caller-saved
        # general registers and x30, NZCV and the stack below sp.
        self.fregs = {r: v for r, v in self.fregs.items() if r in KEPT_FP}
        self.fregs["d0"] = self.path.call[2]
        for reg in CALLER_SAVED + ("x30",):
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.sp}
        self.nzcv, self.flags_from = None, "the call of %s" % name

    def check_exit(self, where, link):
        if link != ("entry", "x30"):
            raise LiftError("the return at %s is not to the caller (x30 holds %s)" % (where, link))
        if self.sp != 0:
            raise LiftError("sp is %+d bytes off at %s" % (self.sp, where))
        for reg in CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in Arm's order, destination first.

def _nothing(state, ops):
    del state, ops


def _fcmp(quiet):  # NZCV: less 1000, equal 0110, greater 0010, unordered 0011
    def handler(state, ops):
        a = state.d(ops[0])
        b = bv(0) if ops[1] in ("#0.0", "#0") else state.d(ops[1])
        unordered, less, equal = compare(state.path, a, b, quiet)
        state.nzcv = (less, equal, "(not %s)" % less, unordered)
        state.flags_from = None
    return handler


CONDITIONS = {  # b.cond on (n, z, c, v)
    "eq": lambda n, z, c, v: z, "ne": lambda n, z, c, v: "(not %s)" % z,
    "cs": lambda n, z, c, v: c, "hs": lambda n, z, c, v: c,
    "cc": lambda n, z, c, v: "(not %s)" % c, "lo": lambda n, z, c, v: "(not %s)" % c,
    "mi": lambda n, z, c, v: n, "pl": lambda n, z, c, v: "(not %s)" % n,
    "vs": lambda n, z, c, v: v, "vc": lambda n, z, c, v: "(not %s)" % v,
    "hi": lambda n, z, c, v: "(and %s (not %s))" % (c, z),
    "ls": lambda n, z, c, v: "(or (not %s) %s)" % (c, z),
    "ge": lambda n, z, c, v: "(= %s %s)" % (n, v),
    "lt": lambda n, z, c, v: "(not (= %s %s))" % (n, v),
    "gt": lambda n, z, c, v: "(and (not %s) (= %s %s))" % (z, n, v),
    "le": lambda n, z, c, v: "(or %s (not (= %s %s)))" % (z, n, v),
}


def _bcond(condition):
    def handler(state, ops):
        if state.nzcv is None:
            raise LiftError("a conditional branch on NZCV set by %s, whose value the lifter "
                            "does not compute" % state.flags_from)
        state.branch(CONDITIONS[condition](*state.nzcv), int(ops[0].split()[0], 16))
    return handler


def _movi(state, ops):  # movi dN, #0: the only immediate modelled
    if _number(ops[1]) != 0:
        raise LiftError("movi is modelled with #0 only")
    state.set_d(ops[0], bv(0))


def _fmov(state, ops):
    dst, src = ops
    if src.startswith("#"):  # an 8-bit float immediate, exactly the double printed
        state.set_d(dst, bv(struct.unpack("<Q", struct.pack("<d", _number(src)))[0]))
    elif is_d(dst) and is_d(src):
        state.set_d(dst, state.d(src))
    elif is_d(dst):  # fmov dN, xM: the bits of a general register
        cell = state.gpr(src)
        if cell[0] != "data":
            raise LiftError("fmov from %s, which holds no value the lifter knows" % src)
        state.set_d(dst, cell[1])
    else:
        state.set_gpr(dst, ("data", state.d(src)))


def _fneg(state, ops):  # the sign bit flipped, NaNs included (FPCR.AH clear)
    state.set_d(ops[0], flip(state.d(ops[1])))


def _arithmetic(op):
    def handler(state, ops):
        state.set_d(ops[0], arithmetic(state.ctx, state.path, op, state.d(ops[1]),
                                       state.d(ops[2]), state.ctx.rounding))
    return handler


def _pair(load):  # stp/ldp xA, xB, [base, #imm]!, or [base], #imm (post-index)
    def handler(state, ops):
        base, offset, reg, writeback = state.address(ops[2])
        post = int(ops[3].lstrip("#"), 0) if len(ops) > 3 else 0
        if base[0] != "frame":
            raise LiftError("a pair %s not in the frame" % ("load" if load else "store"))
        if writeback:
            state.set_gpr(reg, ("frame", base[1] + offset))
            base = ("frame", base[1] + offset)
            offset = 0
        for i, r in enumerate(ops[:2]):
            if load:
                state.set_gpr(r, state.load(base, offset + 8 * i, 8))
            else:
                state.store(base, offset + 8 * i, state.gpr(r))
        if post:
            state.set_gpr(reg, ("frame", base[1] + post))
    return handler


def _ldr(state, ops):  # ldr xN or dN, [base, #imm]
    base, offset, _, writeback = state.address(ops[1])
    if writeback or len(ops) > 2:
        raise LiftError("ldr with writeback is not modelled")
    cell = state.load(base, offset, 8)
    if is_d(ops[0]):
        if cell[0] != "data":
            raise LiftError("a load of %s into %s" % (cell, ops[0]))
        state.set_d(ops[0], cell[1])
    else:
        state.set_gpr(ops[0], cell)


def _str(state, ops):  # str xN or dN, [base, #imm]
    base, offset, _, writeback = state.address(ops[1])
    if writeback or len(ops) > 2:
        raise LiftError("str with writeback is not modelled")
    state.store(base, offset, ("data", state.d(ops[0])) if is_d(ops[0]) else state.gpr(ops[0]))


def _adrp(state, ops):  # the 4 KiB page of the target, as an address
    state.set_gpr(ops[0], ("address", int(ops[1].split()[0], 16)))


def _mov(state, ops):  # mov between general registers, sp included
    state.set_gpr(ops[0], state.gpr(ops[1]))


def _add_sub(sign):  # add/sub xD, xN, #imm: sp or an address; NZCV untouched
    def handler(state, ops):
        cell = state.gpr(ops[1])
        if not ops[2].startswith("#") or len(ops) > 3 or cell[0] not in ("frame", "address"):
            raise LiftError("only add/sub of an immediate to sp or an address is modelled")
        state.set_gpr(ops[0], (cell[0], cell[1] + sign * int(ops[2][1:], 0)))
    return handler


ARM64 = {
    "nop": _nothing, "fcmp": _fcmp(quiet=True), "fcmpe": _fcmp(quiet=False),
    "movi": _movi, "fmov": _fmov, "fneg": _fneg,
    "fdiv": _arithmetic("div"), "fmul": _arithmetic("mul"), "fadd": _arithmetic("add"),
    "fsub": _arithmetic("sub"),
    "stp": _pair(load=False), "ldp": _pair(load=True), "ldr": _ldr, "str": _str,
    "adrp": _adrp, "mov": _mov, "add": _add_sub(+1), "sub": _add_sub(-1),
    # b, bl, blr, br and ret end or redirect a path: _step has them.
}
# GNU objdump's names: b.cs and b.cc, which llvm-objdump calls b.hs and b.lo.
ARM64.update({"b." + c: _bcond(c) for c in ("eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                              "hi", "ls", "ge", "lt", "gt", "le")})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _step(state, mnemonic, ops, where):
    if mnemonic == "ret" and ops in ([], ["x30"]):
        state.check_exit(where, state.gprs["x30"])
        state.path.result = state.d("d0")
        return "exit"
    if mnemonic == "br":  # a tail call
        state.call(state.gpr(ops[0]), tail=True)
        state.check_exit(where, state.gprs["x30"])
        state.path.result = state.path.call[2]
        return "exit"
    if mnemonic == "blr":
        state.call(state.gpr(ops[0]), tail=False)
        return None
    if mnemonic == "b":
        state.path.jumps += 1
        return int(ops[0].split()[0], 16)
    if mnemonic in ARM64:
        ARM64[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
        return None
    raise LiftError("the lifter does not model it")


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the arm64 file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    return walk(State(ctx, image, x, mu), entry,
                lambda pc, where: instruction(gnu, llvm, pc, where, normal, split), _step,
                function)
