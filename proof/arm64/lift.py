# SPDX-License-Identifier: MIT
"""arm64 (AArch64): the meaning of each instruction the lifter models
(ARM64), the machine state it keeps, and the lift of one function.

The ABI (AAPCS64): x and mu arrive in d0 and d1, the result leaves in d0,
the return address in x30; x19-x29, sp and d8-d15 are the caller's. The
rounding mode is FPCR.RMode. The proof assumes FPCR.FZ (flush-to-zero),
FPCR.DN (default NaN) and FPCR.AH (alternate handling, under which fneg
leaves a NaN's sign alone) clear, as Linux starts every thread; the header
names them as the caller's modes. What a call changes, what an exit keeps
and which stack bytes the function may write are the core's rules
(core.py), applied to ABI below. test_prove.py runs
cases.S, beside this file, under qemu-user, with every entry of ARM64
exercised, and compares each lift with it.
"""

import re
import struct

import core
from core import data, unknown
from lifting import (LiftError, arithmetic, bv, compare, flip, fp, is_snan, lift_as_loaded,
                     modelled, split_instruction)

NAME = "arm64"
TARGET = "arm64"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "aarch64-linux-gnu-objdump"
# +pauth for retaa, which is no hint; +bti names the landing pads.
LLVM_OPTIONS = ("--triple=aarch64-linux-gnu", "--mattr=+pauth,+bti")
# GCC places the formula path at the branch's target (b.pl), not as the
# fall-through: the layout property is x86-64's only (docs/development.md).
FALLS_THROUGH = False

# AAPCS64: x19-x28, the frame pointer x29 and the low 64 bits of v8-v15
# (d8-d15) are the caller's; x0-x18, x30, every other d register and NZCV
# a call may change. No red zone; sp 16-byte aligned at a call.
ABI = core.ABI(NAME, "sp", arguments=("d0", "d1"), result="d0",
               caller_saved=tuple("x%d" % n for n in range(19)) + ("x30",)
               + tuple("d%d" % n for n in list(range(8)) + list(range(16, 32))) + ("nzcv",),
               callee_saved=tuple("x%d" % n for n in range(19, 29))
               + tuple("d%d" % n for n in range(8, 16)),
               link="x30", frame_pointer="x29")
QUIET = 1 << 51  # a NaN's quiet bit
PLT_STUB = 16  # bytes of a PLT entry: adrp x16, ldr x17, add x16, br x17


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


# The hint-space instructions -mbranch-protection emits, by their hint
# number (the landing pads and the A-key signing of x30 with sp).
HINTS = {"#32": ("bti", []), "#34": ("bti", ["c"]), "#36": ("bti", ["j"]),
         "#38": ("bti", ["jc"]), "#25": ("paciasp", []), "#29": ("autiasp", [])}

TARGETED = ("b", "bl", "adrp", "adr", "cbz", "cbnz", "tbz", "tbnz")


def normal(text):
    """One decoder's reading in a form both print alike."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("//")[0]).strip()
    mnemonic, operands = split(text) if text else ("", [])
    mnemonic = {"b.hs": "b.cs", "b.lo": "b.cc"}.get(mnemonic, mnemonic)
    if mnemonic == "hint" and len(operands) == 1 and operands[0] in HINTS:
        # llvm-objdump without +bti or +pauth prints these as the hints they
        # are encoded as (an older one may still); GNU objdump by name.
        mnemonic, operands = HINTS[operands[0]]
    if mnemonic in ("msr", "mrs"):  # llvm-objdump prints system registers in capitals
        operands = [o.lower() for o in operands]
    out = []
    for i, o in enumerate(operands):
        if mnemonic.split(".")[0] in TARGETED and i == len(operands) - 1 and \
                re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        else:
            out.append(re.sub(r"#[-0-9a-fx.e+]+", lambda m: "#%r" % (_number(m.group(0)),), o))
    return mnemonic, out


D_REGISTER = r"d([0-9]|[12][0-9]|3[01])"


def is_d(operand):
    return re.fullmatch(D_REGISTER, operand) is not None


class State(core.State):
    """The machine while one path is lifted, kept as the core keeps it: the
    x and d registers hold cells (a scalar write clears the rest of the
    vector register, which no entry reads), NZCV is the register "nzcv",
    whose value is the four flags' terms as the last fcmp set them, and
    sp is the core's offset from its value at entry. Every move copies a
    cell whole, so a kept register saved, moved or restored stays its
    caller's value."""

    DOUBLES = D_REGISTER

    def __init__(self, ctx, image, x, mu):
        core.State.__init__(self, ctx, image, ABI, mu=mu)
        self.put("d0", data(x))
        self.put("d1", data(core.MU))
        self.put("nzcv", unknown("no comparison yet"))

    d = core.State.double

    def address(self, operand):
        """(base cell, offset, base register, writeback) of [xN, #imm],
        [xN, #imm]! or [xN]."""
        m = re.fullmatch(r"\[(\w+)(?:, #(-?\w+))?\](!?)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.operand(m.group(1)), int(m.group(2) or "0", 0), m.group(1), m.group(3) == "!"

    def call(self, cell, tail):
        """blr or br through CELL, which must be exp's or expm1's GOT slot."""
        if cell[0] != "function":
            raise LiftError("a call of %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % core.describe(cell))
        result = self.call_libm(cell[1], self.d("d0"), tail)
        if not tail:
            self.put("d0", data(result))
        return result

    def jump_through(self, cell, where):
        """br through CELL: a tail call where x30 is still the caller's, or
        the PLT stub's jump on from a bl, whose return address x30 holds
        (("return", ADDRESS)). Returns where the path goes on, or "exit"."""
        link = self.regs["x30"]
        if link[0] == "return":
            self.call(cell, tail=False)
            return link[1]
        result = self.call(cell, tail=True)
        self.check_exit(where, link)
        self.path.result = result
        return "exit"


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
        state.put("nzcv", data((less, equal, "(not %s)" % less, unordered)))
    return handler


def _cmp(state, ops):  # cmp xN or sp, #imm: NZCV set, to values the lifter does not compute
    if len(ops) != 2 or not ops[1].startswith("#"):
        raise LiftError("cmp is modelled with an immediate only")
    state.operand(ops[0])
    state.put("nzcv", unknown("set by cmp, whose value the lifter does not compute"))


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
        state.branch(CONDITIONS[condition](*state.value("nzcv")), int(ops[0].split()[0], 16))
    return handler


def _paciasp(state, ops):
    """x30 signed with the A key and sp as its modifier: a pointer that
    only autiasp with the same sp gives back, and that faults if used as it
    is (its high bits are the signature)."""
    del ops
    state.put("x30", ("signed return address", state.sp, state.get("x30")))


def _autiasp(state, ops):
    """x30 authenticated against sp: what paciasp signed, if sp is the one
    it was signed with. With another sp the authentication fails (x30 is
    left a pointer that faults, or, with FEAT_FPAC, autiasp itself
    faults): refused."""
    del ops
    cell = state.get("x30")
    if cell[0] != "signed return address":
        raise LiftError("autiasp of x30, which holds %s, not a return address paciasp signed"
                        % core.describe(cell))
    if cell[1] != state.sp:
        raise LiftError("autiasp with sp at %+d from its value at entry, where paciasp signed "
                        "x30 with sp at %+d: the authentication fails and the return faults"
                        % (state.sp, cell[1]))
    state.put("x30", cell[2])


def _movi(state, ops):  # movi dN, #0: the only immediate modelled
    if _number(ops[1]) != 0 or not is_d(ops[0]):
        raise LiftError("movi is modelled with a d register and #0 only")
    state.set_operand(ops[0], data(bv(0)))


def _fmov(state, ops):
    dst, src = ops
    if not (is_d(dst) or is_d(src)):
        raise LiftError("fmov is modelled with a d register only")
    if src.startswith("#"):  # an 8-bit float immediate, exactly the double printed
        bits = struct.unpack("<Q", struct.pack("<d", _number(src)))[0]
        state.set_operand(dst, data(bv(bits)))
    else:  # the 64 bits of a d or an x register: the cell, whole
        state.set_operand(dst, state.get(src))


def _fneg(state, ops):  # the sign bit flipped, NaNs included (FPCR.AH clear)
    state.set_operand(ops[0], data(flip(state.d(ops[1]))))


def _arithmetic(op):
    def handler(state, ops):
        state.set_operand(ops[0], data(arithmetic(state.ctx, state.path, op, state.d(ops[1]),
                                                  state.d(ops[2]), state.ctx.rounding)))
    return handler


def _fmax(state, ops):
    """fmax: a NaN operand gives a NaN (a signaling one quietened, raising
    invalid, the first operand's before the second's, FPCR.DN clear);
    else the greater, +0 above -0."""
    a, b = state.d(ops[1]), state.d(ops[2])
    snan_a, snan_b = is_snan(a), is_snan(b)
    state.path.record("max", False, "(or %s %s)" % (snan_a, snan_b))
    quiet = lambda v: "(bvor %s %s)" % (v, bv(QUIET))
    fa, fb = fp(a), fp(b)
    state.set_operand(ops[0], data(
        "(ite %s %s (ite %s %s (ite (fp.isNaN %s) %s (ite (fp.isNaN %s) %s (ite (fp.gt %s %s) %s "
        "(ite (fp.lt %s %s) %s (bvand %s %s)))))))" % (
            snan_a, quiet(a), snan_b, quiet(b), fa, a, fb, b, fa, fb, a, fa, fb, b, a, b)))


def _eight_bytes(reg):
    """An x or d register: 8 bytes in memory (w, s, q registers are not
    modelled)."""
    if not (is_d(reg) or re.fullmatch(r"x([0-9]|[12][0-9]|30)", reg)):
        raise LiftError("a load or store of %s: only x and d registers are modelled" % reg)
    return reg


def _pair(load):  # stp/ldp rA, rB, [base, #imm]!, [base, #imm], or [base], #imm (post-index)
    def handler(state, ops):
        base, offset, reg, writeback = state.address(ops[2])
        post = int(ops[3].lstrip("#"), 0) if len(ops) > 3 else 0
        if base[0] != "frame":
            raise LiftError("a pair %s not in the frame" % ("load" if load else "store"))
        if writeback:
            state.set_operand(reg, ("frame", base[1] + offset))
            base, offset = ("frame", base[1] + offset), 0
        for i, r in enumerate(map(_eight_bytes, ops[:2])):
            if load:
                state.set_operand(r, state.load(base, offset + 8 * i, 8))
            else:
                state.store(base, offset + 8 * i, 8, state.operand(r))
        if post:
            state.set_operand(reg, ("frame", base[1] + post))
    return handler


def _ldr(state, ops):  # ldr/ldur xN or dN, [base, #imm]
    base, offset, _, writeback = state.address(ops[1])
    if writeback or len(ops) > 2:
        raise LiftError("ldr with writeback is not modelled")
    state.set_operand(_eight_bytes(ops[0]), state.load_doubleword(base, offset))


def _str(state, ops):  # str/stur xN or dN, [base, #imm]
    base, offset, _, writeback = state.address(ops[1])
    if writeback or len(ops) > 2:
        raise LiftError("str with writeback is not modelled")
    state.store(base, offset, 8, state.operand(_eight_bytes(ops[0])))


def _adrp(state, ops):  # the 4 KiB page of the target, as an address
    state.set_operand(ops[0], ("address", int(ops[1].split()[0], 16)))


def _mov(state, ops):  # mov between general registers, sp included
    state.set_operand(ops[0], state.operand(ops[1]))


def _add_sub(sign):  # add/sub xD, xN, #imm: sp or an address; NZCV untouched
    def handler(state, ops):
        cell = state.operand(ops[1])
        if not ops[2].startswith("#") or len(ops) > 3 or cell[0] not in ("frame", "address"):
            raise LiftError("only add/sub of an immediate to sp or an address is modelled")
        state.set_operand(ops[0], (cell[0], cell[1] + sign * int(ops[2][1:], 0)))
    return handler


ARM64 = {
    "nop": _nothing, "bti": _nothing, "paciasp": _paciasp, "autiasp": _autiasp,
    "fcmp": _fcmp(quiet=True), "fcmpe": _fcmp(quiet=False), "cmp": _cmp,
    "movi": _movi, "fmov": _fmov, "fneg": _fneg,
    "fdiv": _arithmetic("div"), "fmul": _arithmetic("mul"), "fadd": _arithmetic("add"),
    "fsub": _arithmetic("sub"), "fmax": _fmax,
    "stp": _pair(load=False), "ldp": _pair(load=True), "ldr": _ldr, "str": _str, "ldur": _ldr,
    "stur": _str, "adrp": _adrp, "mov": _mov, "add": _add_sub(+1), "sub": _add_sub(-1),
    # b, blr, br and ret end or redirect a path: _step has them.
}
# GNU objdump's names: b.cs and b.cc, which llvm-objdump calls b.hs and b.lo.
ARM64.update({"b." + c: _bcond(c) for c in ("eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                              "hi", "ls", "ge", "lt", "gt", "le")})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


# The control (control.S, beside this file) proves; each of these, the
# control built with -DWRONG_<NAME>, plants one fault a caller sees, and
# ../misbehaves.c, run under qemu-user on each, must see it (a changed
# callee-saved register, the caller's frame written, a crash, a wrong
# result, the caller's flags or rounding mode changed, libm entered with sp
# misaligned): (name, the function it is in, words of the refusal, or None
# where the proof refutes it with a counterexample).
WRONG_LIBRARIES = (
    ("flags_clobbered", "Q", "a read of nzcv, which holds nothing the lifter knows: set by cmp"),
    ("flags_across_call", "P", "a read of nzcv, which holds nothing the lifter knows: "
     "clobbered by expm1"),
    ("return_slot", "P", "is not to the caller (it goes to a value)"),
    ("caller_frame", "Q", "a store of 8 bytes at +8 from sp at entry: the byte at +8 is outside "
     "the function's frame"),
    ("partial_overlap", "P", "'ldp x30,x29,[sp],#32' at vmq_cdf_exponential_P+0x34: a load of 8 "
     "bytes from the stack at -24, which the lifter does not know: they are not one cell"),
    ("authenticated_sp", "P", "vmq_cdf_exponential_P+0x3c: autiasp with sp at +0 from its value "
     "at entry, where paciasp signed x30 with sp at -16: the authentication fails"),
    ("callee_saved_general", "Q", "x19, which the caller keeps, is changed"),
    ("callee_saved_fp", "Q", "d8, which the caller keeps, is changed"),
    ("caller_saved_general", "P", "a read of x1, which holds nothing the lifter knows: "
     "clobbered by expm1"),
    ("caller_saved_fp", "P", "a read of d7, which holds nothing the lifter knows: clobbered by "
     "expm1"),
    ("misaligned_call", "P", "a call with sp at -24 from its value at entry: the ABI wants it "
     "16-byte aligned"),
    ("writable_constant", "Q", "writable segment"),
    ("rounding_mode", "Q", "'msr fpcr,xzr' at vmq_cdf_exponential_Q+0x0: the lifter does not "
     "model it"),
    ("flags_written", "Q", "'msr fpsr,xzr' at vmq_cdf_exponential_Q+0x0: the lifter does not "
     "model it"),
)


def _step(state, mnemonic, ops, where):
    if mnemonic == "retaa" and not ops:  # autiasp, then ret (GCC's, for Armv8.3-A)
        _autiasp(state, ops)
        mnemonic = "ret"
    if mnemonic == "ret" and ops in ([], ["x30"]):
        state.check_exit(where, state.regs["x30"])
        state.path.result = state.d("d0")
        return "exit"
    if mnemonic == "br":  # a tail call, or a PLT stub's jump on
        return state.jump_through(state.operand(ops[0]), where)
    if mnemonic == "blr":
        state.call(state.operand(ops[0]), tail=False)
        return None
    if mnemonic in ("b", "bl"):
        target = int(ops[0].split()[0], 16)
        if mnemonic == "bl":
            state.put("x30", ("return", state.next_pc))
        if target in state.own and mnemonic == "b":
            state.path.jumps += 1
        elif target in state.own:
            raise LiftError("a bl within the function")
        else:  # a PLT stub, lifted as loaded up to its br through the GOT slot
            state.enter_stub(target)
        return target
    return modelled(ARM64, EXERCISED, state, mnemonic, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the arm64 file at PATH, as loaded."""
    return lift_as_loaded(lambda image, entry: State(ctx, image, x, mu), path, function, _step,
                          normal, GNU_OBJDUMP, LLVM_OPTIONS, PLT_STUB, split)
