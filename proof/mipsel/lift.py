# SPDX-License-Identifier: MIT
"""mipsel (32-bit MIPS, o32 ABI, FPXX): the meaning of each instruction the
lifter models (MIPSEL), the machine state it keeps, and the lift of one
function.

The ABI (o32, PIC): the caller enters with the function's address in t9,
from which the function sets gp; x and mu arrive in $f12 and $f14, the
result leaves in $f0, the return address in ra; s0-s8, sp and $f20-$f30
are the caller's, and the caller gives the callee 16 bytes above sp to
keep its argument registers in. FPXX code moves a double's halves with
mtc1/mthc1 and mfc1/mfhc1, which the state follows word by word (a mtc1
leaves the upper word unknown until mthc1 writes it); the sign flip is an
integer xor of the upper word. Every branch and jump has a delay slot: the
next instruction runs before it takes effect (a branch's condition is
read before). The GOT is bound without relocations (loaded.py's
mips_got). The rounding mode is FCSR.RM; the proof assumes FCSR.FS (flush
to zero) clear and the exception enables off, as Linux starts every
thread. The stack-clash probe GCC writes below sp, within a page, is
never read back. test_prove.py runs cases.S, beside this file, under
qemu-user, with every entry of MIPSEL exercised.
"""

import re
import struct

from lifting import (LIBM, LiftError, LoadError, MachineState, Path, arithmetic, bv, compare,
                     decoded, flip, libm, split_instruction, walk)

NAME = "mipsel"
TARGET = "mipsel"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "mipsel-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=mipsel-linux-gnu", "--mattr=+fpxx")
FALLS_THROUGH = True
# Debian's mipsel uses MIPS's legacy NaN encoding: a NaN with its quiet
# bit set signals, and the hardware's default NaN is 0x7ff7ffffffffffff.
LEGACY_NAN = True
PROBE = 4096
ARGUMENT_AREA = 16  # the caller's, above sp at entry

# control.S, beside this file, built with -DWRONG_<NAME>: (name, the function
# it breaks, words of the refusal the lift must give, or None where the
# proof must refute it with a counterexample).
WRONG_LIBRARIES = (
    ("fcc_across_call", "P", "a branch on FCC0"),  # FCC0 tested after the call
    ("return_slot", "P", "is not to the caller"),  # s0 stored over ra's slot
    ("link_in_slot", "P", "is not to the caller"),  # ra saved in jalr's slot: the link
    ("partial_overlap", "P", "words that are not numbers"),  # $f20's slot, half overwritten
    ("callee_saved_general", "P", "s1, which the caller keeps"),
    ("callee_saved_fp", "P", "$f20, which the caller keeps"),
    ("caller_saved_general", "P", "v1 holds clobbered by expm1"),  # v1 across the call
    ("caller_saved_fp", "P", "a read of $f2"),  # $f2 across the call
    ("gp_after_call", "P", "no address the lifter knows"),  # o32's gp is libm's after it
    ("writable_constant", "Q", "in a writable segment"),
    ("fcsr_written", "P", "'ctc1 zero,c1_fcsr'"),  # the rounding mode set
    ("taken_slot", "Q", None),  # the branch's slot changes the taken side's result
    ("caller_frame", "Q", "in the caller's frame"),  # past the 16-byte argument area
)

NAMES = ["zero", "at", "v0", "v1", "a0", "a1", "a2", "a3"] + ["t%d" % n for n in range(8)] + \
    ["s%d" % n for n in range(8)] + ["t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"]
NUMBER = {name: n for n, name in enumerate(NAMES)}
NUMBER["fp"] = 30
CALLEE_SAVED = tuple("s%d" % n for n in range(9))
CALLER_SAVED = ("at", "v0", "v1", "a0", "a1", "a2", "a3") + tuple("t%d" % n for n in range(10))
KEPT_FP = tuple("$f%d" % n for n in range(20, 31, 2))
BRANCHES = ("b", "bc1f", "bc1t", "beq", "bne", "beqz", "bnez", "bal", "j", "jal", "jr", "jalr")


def normal(text, pc, number=None):
    """GNU objdump's reading in a form llvm-objdump's also takes: registers
    by number (NUMBER, the ABI's names, unless another ABI's are given),
    numbers in decimal, a branch's target as an address (GNU prints it in
    hex, llvm the offset from the branch), no label, and llvm's addiu or
    ori of zero as GNU's li (the same number for every immediate either
    prints it for)."""
    number = number or NUMBER
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    mnemonic, operands = split_instruction(text) if text else ("", [])
    out = []
    for i, o in enumerate(operands):
        o = re.sub(r"\$?\b(%s)\b" % "|".join(number), lambda m: "r%d" % number[m.group(1)], o)
        o = re.sub(r"\$(\d+)\b", r"r\1", o)
        o = o.replace("c1_fcsr", "r31")  # GNU's name of FCSR, control register 31
        if mnemonic in BRANCHES and i == len(operands) - 1 and re.fullmatch(r"-?(0x)?[0-9a-f]+", o):
            out.append(o)  # GNU's hex target, llvm's decimal offset: normal_llvm makes it one
        else:
            out.append(re.sub(r"(?<![\w$])(-?)(0x[0-9a-f]+|\d+)(?![\w])",
                              lambda m: "%s%d" % (m.group(1), int(m.group(2), 0)), o))
    if mnemonic in ("addiu", "ori") and len(out) == 3 and out[1] == "r0":
        mnemonic, out = "li", [out[0], out[2]]
    return mnemonic, out


def normal_gnu(text, pc, number=None):
    mnemonic, operands = normal(text, pc, number)
    if mnemonic in BRANCHES and operands and re.fullmatch(r"[0-9a-f]+", operands[-1]):
        operands[-1] = "0x%x" % int(operands[-1], 16)
    return mnemonic, operands


def normal_llvm(text, pc, number=None):
    """llvm-objdump's reading: its branch offsets made targets."""
    mnemonic, operands = normal(text, pc, number)
    if mnemonic in BRANCHES and operands and re.fullmatch(r"-?\d+", operands[-1]):
        operands[-1] = "0x%x" % (pc + int(operands[-1]))
    return mnemonic, operands


def is_even_f(operand):
    return re.fullmatch(r"\$f([0-9]|[12][0-9]|3[01])", operand) is not None and \
        int(operand[2:]) % 2 == 0


def low(term):
    return "((_ extract 31 0) %s)" % term


def high(term):
    return "((_ extract 63 32) %s)" % term


def word(n):
    return "#x%08x" % (n & 0xFFFFFFFF)


class State(MachineState):
    """The machine while one path is lifted: the even f registers as their
    two 32-bit words, the general registers as cells (a register's value at
    entry, an address, a frame address, a function, a 32-bit term), the
    stack as words, the FCC bits as the last comparisons set them, and sp
    as an offset from its value at entry."""

    COPIED = ("fregs", "gprs", "stack", "fcc")
    CALLEE_SAVED, KEPT_FP = CALLEE_SAVED, KEPT_FP  # checked at each exit

    def __init__(self, ctx, image, entry, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.fregs = {"$f12": (low(x), high(x)), "$f14": ("MU", "MU")}
        self.fregs.update({r: ("entry", r) for r in KEPT_FP})  # to be kept, not read
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED + ("gp", "ra")}
        self.gprs["t9"] = ("address", entry)
        self.fcc = {}  # condition bit: its term
        self.sp, self.stack = 0, {}
        self.path = Path()
        self.path.legacy_nan = ctx.legacy_nan = LEGACY_NAN
        self.next_pc = None
        self.forks = []

    def words(self, reg):
        value = self.fregs.get(reg)
        if not is_even_f(reg) or value is None or value[0] == "entry":
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        if value[0] == "MU":
            self.path.reads_mu = True
            value = (low(self.mu), high(self.mu))
        return value

    def double(self, reg):
        lo, hi = self.words(reg)
        if lo.startswith("unknown") or hi.startswith("unknown"):
            raise LiftError("a read of %s, whose other word was not written" % reg)
        return self.join(lo, hi)

    def set_double(self, reg, term):
        if not is_even_f(reg):
            raise LiftError("a write to %s: only even f registers hold doubles here" % reg)
        self.fregs[reg] = (low(term), high(term))

    def gpr(self, reg):
        if reg == "zero":
            return ("data", word(0))
        if reg == "sp":
            return ("frame", self.sp)
        if reg not in self.gprs:
            raise LiftError("a read of %s" % reg)
        return self.gprs[reg]

    def set_gpr(self, reg, cell):
        if reg == "zero":
            return
        if reg == "sp":
            if cell[0] != "frame":
                raise LiftError("sp set from something not in the frame")
            self.sp = cell[1]
        elif reg in self.gprs:
            self.gprs[reg] = cell
        else:
            raise LiftError("a write to %s" % reg)

    def data(self, reg):
        cell = self.gpr(reg)
        if cell[0] != "data":
            raise LiftError("%s holds %s, not a number the lifter knows" % (reg, cell[0]))
        return cell[1]

    def address(self, operand):
        m = re.fullmatch(r"(-?\d+)?\((\w+)\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.gpr(m.group(2)), int(m.group(1) or "0")

    def load(self, operand, size):
        """SIZE bytes: from the stack's words (a double is its two words,
        the low one first), a GOT word, or a constant."""
        base, offset = self.address(operand)
        if base[0] == "frame":
            where = base[1] + offset
            words = [self.stack.get(where + i) for i in range(0, size, 4)]
            if any(w is None or w[0] == "probe" for w in words):
                raise LiftError("a load of %d bytes from the stack at %+d, which holds nothing "
                                "the function stored there" % (size, where))
            if size == 4:
                return words[0]
            if words[0][0] == "entry-f" and words[1] == words[0][:2] + (1,) and \
                    words[0][2] == 0:
                return ("entry", words[0][1])
            if any(w[0] != "data" for w in words):
                raise LiftError("a load of a double from words that are not numbers")
            return ("data", self.join(words[0][1], words[1][1]))
        if base[0] != "address":
            raise LiftError("a load through a register that holds no address the lifter knows")
        where = base[1] + offset
        try:
            got = self.image.mips_got(where)
        except LoadError as e:
            raise LiftError(str(e)) from e
        if got is not None and size == 4:
            if got[0] == "local":
                return ("address", got[1])
            if got[2] != 0:
                raise LiftError("a GOT word of %s, which the file defines itself" % got[1])
            return ("function", got[1])
        try:
            raw = self.image.constant(where, size)
        except LoadError as e:
            raise LiftError(str(e)) from e
        value = struct.unpack("<" + "IQ"[size // 8], raw)[0]
        return ("data", word(value) if size == 4 else bv(value))

    @staticmethod
    def join(lo, hi):
        """The double of two words; of both words of one double, that
        double, or its sign flip where the upper word was xored with the
        sign bit (a form the solvers reason about faster)."""
        whole = re.fullmatch(r"\(\(_ extract 31 0\) (\w+)\)", lo)
        if whole and hi == high(whole.group(1)):
            return whole.group(1)
        if whole and hi in ("(bvxor %s #x80000000)" % high(whole.group(1)),
                            "(bvxor #x80000000 %s)" % high(whole.group(1))):
            return flip(whole.group(1))
        return "(concat %s %s)" % (hi, lo)

    def store(self, operand, cell, size):
        """A word (a general register's cell), or a double as its two words."""
        base, offset = self.address(operand)
        if base[0] != "frame":
            raise LiftError("a store through something not in the frame: the functions may "
                            "write their own stack only")
        where = base[1] + offset
        if not (where + size <= 0 or where >= 0 and where + size <= ARGUMENT_AREA):
            raise LiftError("a store at %+d from sp at entry, in the caller's frame" % where)
        if where % 4:
            raise LiftError("a store at %+d, not on a word" % where)
        if size == 8 and cell[0] == "entry":
            words = [("entry-f", cell[1], 0), ("entry-f", cell[1], 1)]
        elif size == 8:
            words = [("data", low(cell[1])), ("data", high(cell[1]))]
        else:
            words = [cell]
        for i, w in enumerate(words):
            if where + 4 * i < self.sp:
                if where < self.sp - PROBE:
                    raise LiftError("a store at %+d, more than a page below sp" % where)
                w = ("probe",)  # the stack-clash probe: never read back
            self.stack[where + 4 * i] = w

    def call(self, cell, tail):
        if cell[0] != "function" or cell[1] not in LIBM:
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT words" % (cell,))
        name = cell[1]
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.sp % 8 or not tail and self.sp > -ARGUMENT_AREA:
            raise LiftError("a call with sp at %+d from its value at entry: the ABI wants it "
                            "8-byte aligned, with 16 bytes for the callee" % self.sp)
        argument = self.double("$f12")
        self.path.call = (name, argument, libm(name, argument))
        if tail:
            return
        # The callee may change $f0-$f19, the caller-saved general
        # registers, gp, ra, FCC0 and the stack below sp and its 16 bytes.
        self.fregs = {r: v for r, v in self.fregs.items() if r in KEPT_FP}
        self.set_double("$f0", self.path.call[2])
        for reg in CALLER_SAVED + ("gp", "ra"):
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.sp + ARGUMENT_AREA}
        self.fcc = {}

    def check_exit(self, where, link):
        if link != ("entry", "ra"):
            raise LiftError("the return at %s is not to the caller" % where)
        if self.sp != 0:
            raise LiftError("sp is %+d bytes off at %s" % (self.sp, where))
        for reg in self.CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))
        for reg in self.KEPT_FP:
            if self.fregs.get(reg) != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in MIPS order, destination first.

def _nothing(state, ops):
    del state, ops


CONDITIONS = {  # c.COND.d: the condition bit set, from (unordered, less, equal)
    "un": "{u}", "eq": "{e}", "ueq": "(or {u} {e})", "olt": "{l}", "ult": "(or {u} {l})",
    "ole": "(or {l} {e})", "ule": "(or {u} {l} {e})",
    "lt": "{l}", "le": "(or {l} {e})", "nge": "(or {u} {l})", "ngt": "(or {u} {l} {e})",
}
SIGNALING = ("lt", "le", "nge", "ngt")  # conditions 8-15: invalid for any NaN


def _fcc(operand):
    m = re.fullmatch(r"\$fcc([0-7])", operand)
    if not m:
        raise LiftError("the condition bit %s" % operand)
    return int(m.group(1))


def _compare(kind):
    def handler(state, ops):
        field = _fcc(ops[0]) if len(ops) == 3 else 0
        unordered, less, equal = compare(state.path, state.double(ops[-2]),
                                         state.double(ops[-1]), quiet=kind not in SIGNALING)
        state.fcc[field] = CONDITIONS[kind].format(u=unordered, l=less, e=equal)
    return handler


def _lui(state, ops):
    state.set_gpr(ops[0], ("data", word(int(ops[1], 0) << 16)))


def _addiu(state, ops):
    cell, amount = state.gpr(ops[1]), int(ops[2], 0)
    if cell[0] in ("frame", "address"):
        state.set_gpr(ops[0], (cell[0], cell[1] + amount))
    elif cell[0] == "data":
        state.set_gpr(ops[0], ("data", "(bvadd %s %s)" % (cell[1], word(amount))))
    else:
        raise LiftError("addiu to %s" % (cell,))


def _constant(term):
    m = re.fullmatch(r"#x([0-9a-f]{8})|\(bvadd #x([0-9a-f]{8}) #x([0-9a-f]{8})\)", term)
    if not m:
        raise LiftError("a number the lifter cannot fold: %s" % term)
    if m.group(1):
        return int(m.group(1), 16)
    return (int(m.group(2), 16) + int(m.group(3), 16)) & 0xFFFFFFFF


def _addu(state, ops):  # an address plus a constant (gp from t9), or two numbers
    a, b = state.gpr(ops[1]), state.gpr(ops[2])
    if b[0] == "address" and a[0] == "data":
        a, b = b, a
    if a[0] == "address" and b[0] == "data":
        state.set_gpr(ops[0], ("address", (a[1] + _constant(b[1])) & 0xFFFFFFFF))
    elif a[0] == "data" and b[0] == "data":
        state.set_gpr(ops[0], ("data", "(bvadd %s %s)" % (a[1], b[1])))
    else:
        raise LiftError("addu of %s and %s" % (a[0], b[0]))


def _move(state, ops):
    state.set_gpr(ops[0], state.gpr(ops[1]))


def _xor(state, ops):
    state.set_gpr(ops[0], ("data", "(bvxor %s %s)" % (state.data(ops[1]), state.data(ops[2]))))


def _mtc1(state, ops):  # the low word; the high word unknown until mthc1 writes it
    if not is_even_f(ops[1]):
        raise LiftError("mtc1 to an odd register")
    state.fregs[ops[1]] = (state.data(ops[0]), "unknown")


def _mthc1(state, ops):
    lo = state.fregs.get(ops[1], ("unknown",))[0]
    if not is_even_f(ops[1]) or lo in ("entry", "MU"):
        raise LiftError("mthc1 to %s, whose low word is not written" % ops[1])
    state.fregs[ops[1]] = (lo, state.data(ops[0]))


def _mfc1(part):
    def handler(state, ops):
        words = state.words(ops[1])
        value = words[part]
        if value.startswith("unknown"):
            raise LiftError("a read of the unwritten word of %s" % ops[1])
        state.set_gpr(ops[0], ("data", value))
    return handler


def _arithmetic(op):
    def handler(state, ops):
        state.set_double(ops[0], arithmetic(state.ctx, state.path, op, state.double(ops[1]),
                                            state.double(ops[2]), state.ctx.rounding))
    return handler


def _mov_d(state, ops):
    state.set_double(ops[0], state.double(ops[1]))


def _lw(state, ops):
    state.set_gpr(ops[0], state.load(ops[1], 4))


def _sw(state, ops):
    state.store(ops[1], state.gpr(ops[0]), 4)


def _ldc1(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load(ops[1], 8)
    if cell[0] == "entry" and cell[1] == ops[0] and cell[1] in KEPT_FP:
        state.fregs[ops[0]] = cell
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (cell, ops[0]))
    state.set_double(ops[0], cell[1])


def _sdc1(state, ops):
    value = state.fregs.get(ops[0])
    state.store(ops[1], value if value and value[0] == "entry" else
                ("data", state.double(ops[0])), 8)


MIPSEL = {
    "nop": _nothing,
    "lui": _lui, "addiu": _addiu, "addu": _addu, "move": _move, "xor": _xor,
    "mtc1": _mtc1, "mthc1": _mthc1, "mfc1": _mfc1(0), "mfhc1": _mfc1(1),
    "div.d": _arithmetic("div"), "mul.d": _arithmetic("mul"), "add.d": _arithmetic("add"),
    "sub.d": _arithmetic("sub"), "mov.d": _mov_d,
    "lw": _lw, "sw": _sw, "ldc1": _ldc1, "sdc1": _sdc1,
    # b, bc1f, bc1t, jr and jalr end or redirect a path after their delay slot: step has them.
}
MIPSEL.update({"c.%s.d" % kind: _compare(kind) for kind in CONDITIONS})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage
State.TABLE, State.EXERCISED = MIPSEL, EXERCISED


def _slot(state, where):
    """The delay slot's instruction, run before the branch takes effect."""
    pc = state.next_pc
    mnemonic, ops, after = state.fetch(pc, where + " (delay slot)")
    if mnemonic in BRANCHES or mnemonic not in state.TABLE:
        raise LiftError("'%s' in a delay slot at %s" % (mnemonic, where))
    state.next_pc = after
    state.TABLE[mnemonic](state, ops)
    state.EXERCISED.add(mnemonic)


def step(state, mnemonic, ops, where):
    """One instruction of the table the state's class names (TABLE, whose
    entries it adds to EXERCISED), or a branch or jump and its delay slot:
    mips64el's lifter walks with this too."""
    if mnemonic in ("bc1f", "bc1t"):
        field = _fcc(ops[0]) if len(ops) == 2 else 0
        if field not in state.fcc:
            raise LiftError("a branch on FCC%d, which no comparison the lifter models set"
                            % field)
        condition = state.fcc[field] if mnemonic == "bc1t" else "(not %s)" % state.fcc[field]
        _slot(state, where)
        state.branch(condition, int(ops[-1], 16))
        state.EXERCISED.add(mnemonic)
        return None
    if mnemonic == "b":
        _slot(state, where)
        state.path.jumps += 1
        return int(ops[0], 16)
    if mnemonic == "jr":
        cell = state.gpr(ops[0])
        _slot(state, where)
        if ops[0] == "ra":
            state.check_exit(where, cell)
            state.path.result = state.double("$f0")
            return "exit"
        state.call(cell, tail=True)  # jr t9: a tail call
        state.check_exit(where, state.gprs["ra"])
        state.path.result = state.path.call[2]
        return "exit"
    if mnemonic == "jalr":
        if ops not in (["t9"], ["ra", "t9"]):
            raise LiftError("jalr is modelled only through t9, linking ra")
        cell = state.gpr("t9")
        # jalr writes ra before its delay slot runs: a slot that reads ra
        # reads the link, not the caller's return address.
        state.gprs["ra"] = ("link", state.next_pc + 4)
        _slot(state, where)
        state.call(cell, tail=False)
        return None
    if mnemonic in state.TABLE:
        state.TABLE[mnemonic](state, ops)
        state.EXERCISED.add(mnemonic)
        return None
    raise LiftError("the lifter does not model it")


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the mipsel file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    state = State(ctx, image, entry, x, mu)
    state.fetch = lambda pc, where: decode_one(gnu, llvm, pc, where)  # kept by every fork
    return walk(state, entry, state.fetch, step, function)


def decode_one(gnu, llvm, pc, where, number=None):
    """instruction() with the pc each decoder's normal form needs, the
    registers named as NUMBER (this ABI's, unless another's is given)."""
    if pc not in gnu:
        raise LiftError("a jump to 0x%x, outside the function or inside an instruction" % pc)
    length, text = gnu[pc]
    other = llvm.get(pc)
    if other is None or other[0] != length or \
            normal_gnu(text, pc, number) != normal_llvm(other[1], pc, number):
        raise LiftError("objdump and llvm-objdump read %s differently: '%s' and '%s'"
                        % (where, text.strip(), other[1].strip() if other else "no instruction"))
    mnemonic, operands = split_instruction(text)
    return mnemonic, operands, pc + length
