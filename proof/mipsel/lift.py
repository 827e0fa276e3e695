# SPDX-License-Identifier: MIT
"""mipsel (32-bit MIPS, o32 ABI, FPXX): the meaning of each instruction the
lifter models (MIPSEL), its ABI as the core's data (ABI), its state on the
core's, and the lift of one function.

The ABI (o32, PIC): the caller enters with the function's address in t9,
from which the function sets gp; ABI says the rest. FPXX code moves a
double's halves with mtc1/mthc1 and mfc1/mfhc1, which the state follows
word by word (a mtc1 leaves the upper word unknown until mthc1 writes
it); the sign flip is an integer xor of the upper word. Every branch and
jump has a delay slot, which the core's walk fetches and the entry runs
when its instruction takes effect (a branch's condition and a jump's
target are read before it, jalr's link written before it). The GOT is
bound without relocations (loaded.py's mips_got). The rounding mode is
FCSR.RM; the proof assumes FCSR.FS (flush to zero) clear and the
exception enables off, as Linux starts every thread. test_prove.py runs
cases.S, beside this file, under qemu-user, with every entry of MIPSEL
exercised, and control.S's wrong libraries (WRONG_LIBRARIES).
"""

import re
import struct

import core
from core import data
from lifting import (LiftError, LoadError, arithmetic, bv, compare, decoded, flip,
                     split_instruction, walk)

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
    ("fcc_across_call", "P", "a read of $fcc0, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # FCC0 tested after the call
    ("return_slot", "P", "is not to the caller (it goes to the caller's s0)"),  # over ra's slot
    ("link_in_slot", "P", "is not to the caller (it goes to link"),  # ra saved in jalr's slot
    ("partial_overlap", "P", "a load of a double from words that are not both numbers nor one "
     "kept register's"),  # $f20's slot, half overwritten
    ("callee_saved_general", "P", "s1, which the caller keeps, is changed"),
    ("callee_saved_fp", "P", "$f20, which the caller keeps, is changed"),
    ("caller_saved_general", "P", "a read of v1, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # v1 across the call
    ("caller_saved_fp", "P", "a read of $f2, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # $f2 across the call
    ("gp_after_call", "P", "a read of gp, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # o32's gp is libm's after the call
    ("writable_constant", "Q", "in a writable segment"),
    ("fcsr_written", "P", "ctc1 zero,c1_fcsr' at"),  # the rounding mode set: not modelled
    ("taken_slot", "Q", None),  # the branch's slot changes the taken side's result
    ("caller_frame", "Q", "the byte at +16 is outside the function's frame and the areas "
     "the ABI gives it"),  # past the 16-byte argument area
    ("unaligned_store", "Q", "not aligned to its size"),  # in the argument area, but it traps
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


# o32: x and mu in $f12 and $f14, the result in $f0, the return through
# ra. A call may change every even f register below $f20, the FCC bits,
# the caller-saved general registers and gp (the caller sets it again
# from its cprestore slot); s0-s8 and $f20-$f30 are kept. The caller gives
# the callee the 16 bytes above sp, and a call gives them away; sp is
# 8-byte aligned at a call. Stores are aligned to their size: an
# unaligned one traps. Every branch and jump has a delay slot.
FCC = tuple("$fcc%d" % n for n in range(8))
ABI = core.ABI(NAME, "sp", arguments=("$f12", "$f14"), result="$f0",
               caller_saved=CALLER_SAVED + ("gp",) + tuple("$f%d" % n for n in range(0, 20, 2))
               + FCC,
               callee_saved=CALLEE_SAVED + KEPT_FP, link="ra", frame_pointer="s8",
               alignment=8, entry_areas=((0, ARGUMENT_AREA),),
               call_areas=((0, ARGUMENT_AREA),), probe=(-PROBE, 0), aligned_stores=True,
               delay_slots=BRANCHES)


def describe_word(cell):
    """A word of the stack as a refusal names it."""
    if cell[0] == "entry half":
        return "the %s half of the caller's %s" % (("low", "high")[cell[2]], cell[1])
    return core.describe(cell)


class State(core.State):
    """The machine while one path is lifted, kept as the core keeps it
    (core.State): the even f registers hold their two 32-bit words as one
    value (a pair of terms, "unknown" for a word mtc1 left unwritten), the
    general registers cells (a jalr's link is ("link", address)), each FCC
    bit the term the last comparison into it set; sp is the core's."""

    WORD = 4  # a general register's bytes
    ZERO = "zero"

    def __init__(self, ctx, image, entry, x, mu, abi=ABI):
        core.State.__init__(self, ctx, image, abi, mu=mu)
        self.path.legacy_nan = ctx.legacy_nan = LEGACY_NAN
        self.place_arguments(x)
        self.put("t9", ("address", entry))

    def place_arguments(self, x):
        self.put("$f12", data((low(x), high(x))))
        self.put("$f14", data((core.MU, core.MU)))

    def words(self, reg):
        if not is_even_f(reg):
            raise LiftError("a read of %s: only even f registers hold doubles here" % reg)
        lo, hi = self.value(reg)
        if lo == core.MU:
            self.path.reads_mu = True
            return low(self.mu), high(self.mu)
        return lo, hi

    def double(self, reg):
        lo, hi = self.words(reg)
        if "unknown" in (lo, hi):
            raise LiftError("a read of %s, whose other word was not written" % reg)
        return self.join(lo, hi)

    def set_double(self, reg, term):
        if not is_even_f(reg):
            raise LiftError("a write to %s: only even f registers hold doubles here" % reg)
        self.put(reg, data((low(term), high(term))))

    def number(self, n):
        """The general register's term for the number N."""
        return word(n)


    def data(self, reg):
        cell = self.gpr(reg)
        if cell[0] != "data":
            raise LiftError("%s holds %s, not a number the lifter knows"
                            % (reg, core.describe(cell)))
        return cell[1]

    def address(self, operand):
        m = re.fullmatch(r"(-?\d+)?\((\w+)\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.gpr(m.group(2)), int(m.group(1) or "0")

    def read(self, operand, size):
        """The cell of SIZE bytes at OPERAND: the core's stack, a GOT word
        (a local one an address, a global one its function), or a
        read-only constant."""
        base, offset = self.address(operand)
        if base[0] == "frame" and size > self.WORD:
            return self.join_words(self.load(base, offset, 4), self.load(base, offset + 4, 4))
        if base[0] == "frame":
            return self.load(base, offset, size)
        if base[0] != "address":
            raise LiftError("a load through %s, which holds no address the lifter knows"
                            % core.describe(base))
        where = (base[1] + offset) & ((1 << 8 * self.WORD) - 1)
        try:
            got = self.image.mips_got(where)
        except LoadError as e:
            raise LiftError(str(e)) from e
        if got is not None and size == self.WORD:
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
        return data(word(value) if size == 4 else bv(value))

    def write(self, operand, size, cell):
        """A store of CELL's SIZE bytes through OPERAND: the core's stack,
        which checks the store as a whole. A double is kept as its two
        words, which GCC's code also stores and loads one by one (a
        double moved through the stack word by word)."""
        base, offset = self.address(operand)
        self.store(base, offset, size, cell)
        if size > self.WORD:
            for i, half in enumerate(self.split_words(cell)):
                self.store(base, offset + 4 * i, 4, half)

    @staticmethod
    def split_words(cell):
        """A double's cell as its two words' (a kept register's entry value
        as its halves)."""
        if cell[0] == "entry":
            return ("entry half", cell[1], 0), ("entry half", cell[1], 1)
        return data(low(cell[1])), data(high(cell[1]))

    def join_words(self, lo, hi):
        """The double's cell of two words loaded from the stack."""
        if lo[0] == hi[0] == "entry half" and lo[1] == hi[1] and (lo[2], hi[2]) == (0, 1):
            return core.entry(lo[1])
        if lo[0] != "data" or hi[0] != "data":
            raise LiftError("a load of a double from words that are not both numbers nor one "
                            "kept register's: %s and %s" % (describe_word(lo), describe_word(hi)))
        return data(self.join(lo[1], hi[1]))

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

    def call(self, cell, tail):
        """A call (or, TAIL, a jump) through CELL, which must be libm's GOT
        word, with its argument in $f12 and its result in $f0."""
        if cell[0] != "function":
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT words" % core.describe(cell))
        result = self.call_libm(cell[1], self.double("$f12"), tail)
        if not tail:
            self.set_double("$f0", result)
        return result


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in MIPS order, destination first. A
# branch or jump returns where the path goes (None: on, after its slot), and
# runs its delay slot (state.delay_slot()) the moment it takes effect:
# after reading its operands and writing its link, before its jump, call or
# exit; a conditional branch forks first, and the walk runs the slot on the
# taken side.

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
    return "$fcc" + m.group(1)


def _compare(kind):
    def handler(state, ops):
        field = _fcc(ops[0]) if len(ops) == 3 else "$fcc0"
        unordered, less, equal = compare(state.path, state.double(ops[-2]),
                                         state.double(ops[-1]), quiet=kind not in SIGNALING)
        state.put(field, data(CONDITIONS[kind].format(u=unordered, l=less, e=equal)))
    return handler


def _lui(state, ops):
    state.set_gpr(ops[0], data(word(int(ops[1], 0) << 16)))


def _addiu(state, ops):
    cell, amount = state.gpr(ops[1]), int(ops[2], 0)
    if cell[0] in ("frame", "address"):
        state.set_gpr(ops[0], (cell[0], cell[1] + amount))
    elif cell[0] == "data":
        state.set_gpr(ops[0], data("(bvadd %s %s)" % (cell[1], word(amount))))
    else:
        raise LiftError("addiu to %s" % core.describe(cell))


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
        state.set_gpr(ops[0], data("(bvadd %s %s)" % (a[1], b[1])))
    else:
        raise LiftError("addu of %s and %s" % (core.describe(a), core.describe(b)))


def _move(state, ops):
    state.set_gpr(ops[0], state.gpr(ops[1]))


def _xor(state, ops):
    state.set_gpr(ops[0], data("(bvxor %s %s)" % (state.data(ops[1]), state.data(ops[2]))))


def _mtc1(state, ops):  # the low word; the high word unknown until mthc1 writes it
    if not is_even_f(ops[1]):
        raise LiftError("mtc1 to an odd register")
    state.put(ops[1], data((state.data(ops[0]), "unknown")))


def _mthc1(state, ops):
    cell = state.regs.get(ops[1])
    lo = cell[1][0] if is_even_f(ops[1]) and cell and cell[0] == "data" else core.MU
    if lo == core.MU:
        raise LiftError("mthc1 to %s, whose low word is not written" % ops[1])
    state.put(ops[1], data((lo, state.data(ops[0]))))


def _mfc1(part):
    def handler(state, ops):
        value = state.words(ops[1])[part]
        if value == "unknown":
            raise LiftError("a read of the unwritten word of %s" % ops[1])
        state.set_gpr(ops[0], data(value))
    return handler


def _arithmetic(op):
    def handler(state, ops):
        state.set_double(ops[0], arithmetic(state.ctx, state.path, op, state.double(ops[1]),
                                            state.double(ops[2]), state.ctx.rounding))
    return handler


def _mov_d(state, ops):
    state.set_double(ops[0], state.double(ops[1]))


def _lw(state, ops):  # a general register's word (its WORD bytes)
    state.set_gpr(ops[0], state.read(ops[1], state.WORD))


def _sw(state, ops):
    state.write(ops[1], state.WORD, state.gpr(ops[0]))


def _kept(state, reg):
    """Whether REG is an f register the caller keeps, so that its entry
    value may be saved and restored."""
    return reg.startswith("$f") and reg in state.abi.callee_saved


def _ldc1(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.read(ops[1], 8)
    if cell == core.entry(ops[0]) and _kept(state, ops[0]):
        state.put(ops[0], cell)
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (core.describe(cell), ops[0]))
    state.set_double(ops[0], cell[1])


def _sdc1(state, ops):  # a value, or a kept register's entry value saved
    cell = state.regs.get(ops[0])
    state.write(ops[1], 8, cell if cell == core.entry(ops[0]) and _kept(state, ops[0]) else
                data(state.double(ops[0])))


def _bc1(taken_if):
    def handler(state, ops):
        bit = state.value(_fcc(ops[0]) if len(ops) == 2 else "$fcc0")
        state.branch(bit if taken_if else "(not %s)" % bit, int(ops[-1], 16))
        state.delay_slot()
    return handler


def _b(state, ops):
    state.delay_slot()
    state.path.jumps += 1
    return int(ops[0], 16)


def _jr(state, ops):  # a return through ra, or a tail call through t9
    target, where = state.gpr(ops[0]), state.where
    state.delay_slot()
    if ops[0] == "ra":
        state.check_exit(where, target)
        state.path.result = state.double("$f0")
        return "exit"
    state.path.result = state.call(target, tail=True)
    state.check_exit(where, state.gpr("ra"))
    return "exit"


def _jalr(state, ops):
    if ops not in (["t9"], ["ra", "t9"]):
        raise LiftError("jalr is modelled only through t9, linking ra")
    target = state.gpr("t9")
    state.put("ra", ("link", state.next_pc + 4))  # before the slot runs, as the machine does
    state.delay_slot()
    state.call(target, tail=False)


MIPSEL = {
    "nop": _nothing,
    "lui": _lui, "addiu": _addiu, "addu": _addu, "move": _move, "xor": _xor,
    "mtc1": _mtc1, "mthc1": _mthc1, "mfc1": _mfc1(0), "mfhc1": _mfc1(1),
    "div.d": _arithmetic("div"), "mul.d": _arithmetic("mul"), "add.d": _arithmetic("add"),
    "sub.d": _arithmetic("sub"), "mov.d": _mov_d,
    "lw": _lw, "sw": _sw, "ldc1": _ldc1, "sdc1": _sdc1,
    "bc1f": _bc1(False), "bc1t": _bc1(True), "b": _b, "jr": _jr, "jalr": _jalr,
}
MIPSEL.update({"c.%s.d" % kind: _compare(kind) for kind in CONDITIONS})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage
State.TABLE, State.EXERCISED = MIPSEL, EXERCISED


def step(state, mnemonic, ops, where):
    """One instruction of the table the state's class names (TABLE, whose
    entries it adds to EXERCISED): mips64el's lifter walks with this too."""
    if mnemonic not in state.TABLE:
        raise LiftError("the lifter does not model it")
    state.where = where
    state.EXERCISED.add(mnemonic)
    return state.TABLE[mnemonic](state, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the mipsel file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    return walk(State(ctx, image, entry, x, mu), entry,
                lambda pc, where: decode_one(gnu, llvm, pc, where), step, function,
                delay_slots=ABI.delay_slots)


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
