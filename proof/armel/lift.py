# SPDX-License-Identifier: MIT
"""armel (32-bit Arm, soft-float EABI, Arm code): the meaning of each
instruction the lifter models (ARMEL), the machine state it keeps, and the
lift of one function.

The ABI (AAPCS, base variant): a double travels in a pair of general
registers, its low word first: x in r0 and r1, mu in r2 and r3, the
result in r0 and r1. r4-r11 and sp are the caller's. There is no
floating-point hardware in the code: the sign test is libgcc's
comparison helpers (__aeabi_dcmpun, __aeabi_dcmpge and what they call),
integer code inside the library that this lifter runs instruction by
instruction, with the NZCV flags as state and conditional execution as a
choice between two values. They raise no floating-point flag, having no
floating-point instruction to raise one with.

One routine the library calls is not lifted but assumed: libgcc's
__aeabi_ddiv, entered where .symtab says it starts. The proof takes it to
be IEEE division rounded to nearest, whatever the mode, raising no flag,
keeping r4-r11 and sp and writing nothing above sp (its NaN is any quiet
NaN); test_prove.py compares that with the machine on its grid. libgcc's
addition, subtraction and multiplication are assumed alike (SOFTWARE): the
library calls none of them, but code that does (a planted fault) is then
lifted and refuted rather than stopped. A file without .symtab cannot
show which code is which routine, so its lift stops.

The PLT stub a libm call goes through is Arm code, lifted as loaded, up
to its load of pc from the GOT slot. The stack-clash probe writes one
word up to a page below sp, which nothing reads back. test_prove.py runs
cases.S, beside this file, under qemu-user, with every entry of ARMEL
exercised.
"""

import re

import core
from lifting import (SIGN, LiftError, LoadError, bv, decoded_stub, instruction, isa, located,
                     per_file, walk)

ARMHF = isa("armhf")  # Arm code's decoding, stack and PLT stub are the same
NAME = "armel"
TARGET = "armel"
GNU_OBJDUMP = "arm-linux-gnueabi-objdump"
LLVM_OPTIONS = ("--triple=armv5te-linux-gnueabi",)
FALLS_THROUGH = False  # the sign test's branches are libgcc's, not the library's
SOFT_FLOAT = True  # no comparison instruction; the division is __aeabi_ddiv's
# libgcc's routines taken as IEEE operations rounded to nearest, raising no
# flag, by name (the other name of each is its alias). __aeabi_drsub is
# lifted: it flips x's sign and jumps into __aeabi_dadd.
SOFTWARE = {"__aeabi_ddiv": "div", "__divdf3": "div", "__aeabi_dadd": "add", "__adddf3": "add",
            "__aeabi_dsub": "sub", "__subdf3": "sub", "__aeabi_dmul": "mul", "__muldf3": "mul"}
MOST_PATHS = 256  # libgcc's helpers fork on every class of their operands
WINDOW = 512  # bytes decoded from a local call's or a jump's target
SHARED = 100  # a term this long is named (State.share)

CALLEE_SAVED = ARMHF.CALLEE_SAVED
CALLER_SAVED = ARMHF.CALLER_SAVED
CONDITIONS = ARMHF.CONDITIONS
# AAPCS, base variant: armhf's general registers, no floating-point one,
# the flags in nzcv; r11 Arm code's frame pointer; armhf's stack-clash probe.
ABI = core.ABI(NAME, "sp", arguments=("r0", "r1", "r2", "r3"), result="r0",
               caller_saved=CALLER_SAVED + ("nzcv",), callee_saved=CALLEE_SAVED, link="lr",
               frame_pointer="r11", red_zone=0, alignment=8,
               probe=ARMHF.ABI.probe)
MASK = 0xFFFFFFFF

# control.S beside this file built with -DWRONG_<NAME>: (name, the function
# it breaks, a fragment of the refusal, or None where the proof refutes it).
# Soft-float code has no floating-point register and no FPSCR to break.
WRONG_LIBRARIES = (
    ("flags_clobbered", "P", "a test of flags the lifter does not know: clobbered by "
     "__aeabi_ddiv"),  # beq after the division
    ("return_slot", "P", "is not to the caller"),  # a store over the saved lr
    ("caller_frame", "P", "the byte at +0 is outside the function's frame"),
    ("slot_overlap", "P", "a load of 4 bytes from the stack at -24, which the lifter does not "
     "know: they are not one cell the function stored"),  # str at sp+2: r4's and r5's slots
    ("callee_saved", "P", "r9, which the caller keeps, is changed"),
    ("caller_saved", "P", "a read of r2, which holds nothing the lifter knows: clobbered by "
     "expm1"),  # the sign word kept in r2 across expm1
    ("spill_below_sp", "P", "a load of 4 bytes from the stack at -28, which the lifter does not "
     "know: nothing the function stored is there"),  # the probe's word, which expm1 writes
    ("writable_constant", "Q", "writable segment"),  # 1.0's high word from .data
    ("no_unordered_test", "P", None),  # __aeabi_dcmpge alone: a NaN x gives +0
)


# ---------------------------------------------------------------- 32-bit terms

def word(n):
    return "#x%08x" % (n & MASK)


def number(term):
    """The value of a 32- or 64-bit constant term, or None."""
    m = re.fullmatch(r"#x([0-9a-f]{8}|[0-9a-f]{16})", term)
    return int(m.group(1), 16) if m else None


def half(value, high):
    """The high or low word of a 64-bit term."""
    n = number(value)
    if n is not None:
        return word(n >> 32 if high else n)
    return "((_ extract %d %d) %s)" % (((63, 32) if high else (31, 0)) + (value,))


def pair(high, low):
    """The double whose high and low words are HIGH and LOW, as 64 bits:
    a whole term where the two words are its halves, a sign flip where
    the high word is its own flipped (an add of 0x80000000 is that xor)."""
    h, lo = number(high), number(low)
    if h is not None and lo is not None:
        return bv(h << 32 | lo)
    m = re.fullmatch(r"\(_ extract 31 0\) (.*)\)", low[1:]) if low.startswith("(") else None
    if m:
        whole = m.group(1)
        if high == half(whole, True):
            return whole
        if high == "(bvxor %s #x80000000)" % half(whole, True):
            return "(bvxor %s %s)" % (whole, bv(SIGN))
    return "(concat %s %s)" % (high, low)


def fold(op, *args):
    """(OP args...) on 32-bit words, computed where every argument is a
    constant."""
    values = [number(a) for a in args]
    if None not in values:
        a = values[0]
        b = values[1] if len(values) > 1 else 0
        signed = a - (1 << 32) if a >> 31 else a
        return word({"bvadd": lambda: a + b, "bvsub": lambda: a - b, "bvor": lambda: a | b,
                     "bvxor": lambda: a ^ b, "bvand": lambda: a & b, "bvnot": lambda: ~a,
                     "bvshl": lambda: a << b if b < 32 else 0,
                     "bvlshr": lambda: a >> b if b < 32 else 0,
                     "bvashr": lambda: signed >> min(b, 31)}[op]())
    if op in ("bvor", "bvxor", "bvadd") and word(0) in args:  # x | 0, x ^ 0, x + 0
        return args[1] if args[0] == word(0) else args[0]
    if op == "bvsub" and args[1] == word(0):
        return args[0]
    if op == "bvadd" and args[1] == word(SIGN >> 32):
        op = "bvxor"  # the same word, in the form the sign flip is recognised by
    return "(%s %s)" % (op, " ".join(args))


def bit(term, n):
    """Bit N of a 32-bit term, as a Boolean term."""
    v = number(term)
    if v is not None:
        return "true" if v >> n & 1 else "false"
    return "(= ((_ extract {0} {0}) {1}) #b1)".format(n, term)


def is_zero(term):
    v = number(term)
    if v is not None:
        return "true" if v == 0 else "false"
    return "(= %s #x00000000)" % term


def b_not(a):
    return {"true": "false", "false": "true"}.get(a, "(not %s)" % a)


def b_and(a, b):
    if "false" in (a, b):
        return "false"
    return b if a == "true" else a if b == "true" else "(and %s %s)" % (a, b)


def b_or(a, b):
    if "true" in (a, b):
        return "true"
    return b if a == "false" else a if b == "false" else "(or %s %s)" % (a, b)


def b_eq(a, b):
    if a in ("true", "false") and b in ("true", "false"):
        return "true" if a == b else "false"
    return "(= %s %s)" % (a, b)


def b_ite(c, a, b):
    return a if c == "true" or a == b else b if c == "false" else "(ite %s %s %s)" % (c, a, b)


USES = {"eq": "z", "ne": "z", "cs": "c", "cc": "c", "mi": "n", "pl": "n", "vs": "v", "vc": "v",
        "hi": "cz", "ls": "cz", "ge": "nv", "lt": "nv", "gt": "znv", "le": "znv"}


def holds(condition, flags):
    """Arm's condition CONDITION on the flags (n, z, c, v), each a Boolean
    term or None where unknown."""
    if any(flags["nzcv".index(f)] is None for f in USES[condition]):
        return None
    n, z, c, v = flags
    return {"eq": z, "ne": b_not(z), "cs": c, "cc": b_not(c), "mi": n, "pl": b_not(n),
            "vs": v, "vc": b_not(v), "hi": b_and(c, b_not(z)), "ls": b_or(b_not(c), z),
            "ge": b_eq(n, v), "lt": b_not(b_eq(n, v)), "gt": b_and(b_not(z), b_eq(n, v)),
            "le": b_or(z, b_not(b_eq(n, v)))}[condition]


# ---------------------------------------------------------------- the state

class State(ARMHF.State):
    """The machine while one path is lifted (armhf's, on core.State): the
    general registers as cells (armhf's, and ("int", a 32-bit term, whether
    it came from mu)), the stack as 4-byte cells, and nzcv as four Boolean
    terms, each None where the lifter does not know it."""

    def __init__(self, ctx, image, x, mu):  # pylint: disable=super-init-not-called
        core.State.__init__(self, ctx, image, ABI)
        self.mu = mu
        for reg, value, high, from_mu in (("r0", x, False, False), ("r1", x, True, False),
                                          ("r2", mu, False, True), ("r3", mu, True, True)):
            self.put(reg, ("int", half(value, high), from_mu))
        self.flags_from = "nothing (no instruction has set them yet)"
        self.pc, self.arm = None, True

    def value(self, reg):
        """The 32-bit term REG holds; a term from mu is a read of mu."""
        cell = self.gpr(reg)
        if cell[0] == "data":  # a literal armhf's load read
            return word(number(cell[1]))
        if cell[0] != "int":
            raise LiftError("a read of %s as a number, where it holds %s"
                            % (reg, core.describe(cell)))
        if cell[2]:
            self.path.reads_mu = True
        return cell[1]

    def double(self, high, low):
        """The double in the register pair HIGH:LOW."""
        return pair(self.value(high), self.value(low))

    def set_double(self, value):
        """VALUE (64 bits) into r1:r0, where results leave."""
        self.put("r0", ("int", half(value, False), False))
        self.put("r1", ("int", half(value, True), False))

    result_in = set_double

    def share(self, term, boolean=False):
        """TERM, or a name defined as it where it is long: a value that
        later instructions read many times is then written once."""
        if len(term) < SHARED:
            return term
        shared = self.ctx.__dict__.setdefault("armel_shared", {})
        if (term, boolean) not in shared:
            name = self.ctx.fresh("b" if boolean else "w")
            low = "((_ extract %d 0) %s)" % (0 if boolean else 31, name)
            shared[term, boolean] = "(= %s #b1)" % low if boolean else low
            self.ctx.define(name, "(= %s %s)" % (shared[term, boolean], term))
        return shared[term, boolean]

    @property
    def nzcv(self):
        """(N, Z, C, V) as the register nzcv holds them: none known at entry
        or after a call."""
        cell = self.regs["nzcv"]
        return cell[1] if cell[0] == "data" else (None,) * 4

    @nzcv.setter
    def nzcv(self, flags):
        self.put("nzcv", core.data(tuple(flags)))

    def holds(self, condition):
        """CONDITION on the flags as they are."""
        value = holds(condition, self.nzcv)
        if value is None:
            cell = self.regs["nzcv"]
            raise LiftError("a test of flags the lifter does not know: %s" % (
                cell[1] if cell[0] == "unknown" else "the caller's" if cell[0] == "entry"
                else "last set by %s" % self.flags_from))
        return value

    def set_flags(self, n, z, c, v, by):
        """NZCV from an instruction; None keeps a flag as it was."""
        cell = self.regs["nzcv"]
        if cell[0] != "data":
            self.flags_from = cell[1] if cell[0] == "unknown" else "the caller"
        else:
            self.flags_from = by
        self.nzcv = tuple(old if new is None else self.share(new, True)
                          for new, old in zip((n, z, c, v), self.nzcv))

    def argument(self):
        """A double argument's or result's place: r1:r0."""
        return self.double("r1", "r0")

    def software_call(self, name):
        """A call of libgcc's routine NAME (SOFTWARE): r1:r0 OP r3:r2,
        rounded to nearest, raising nothing; it changes what a call does."""
        op = SOFTWARE[name]
        a, b = self.argument(), self.double("r3", "r2")
        result = self.ctx.fp_result(op, "(fp.%s RNE ((_ to_fp 11 53) %s) ((_ to_fp 11 53) %s))"
                                    % (op, a, b))
        self.path.record(op, False, "false", "false")
        self.called(name)
        self.set_double(result)

    # call and through_slot are armhf's: a libm call's argument and result
    # are r1:r0 (argument, result_in), and no floating-point register is kept.


# ---------------------------------------------------------------- meanings
#
# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. A condition code makes an instruction a choice: its
# effect where the condition holds, the old state where it does not.

SHIFTS = {"lsl": "bvshl", "lsr": "bvlshr", "asr": "bvashr"}


def operand2(state, ops):
    """(value, carry out) of a data-processing instruction's last operand:
    #imm, a register, or a register shifted by an immediate. The carry is
    None where the shifter leaves C as it was."""
    if ops[0].startswith("#"):
        value = int(ops[0][1:], 0) & MASK
        if len(ops) > 1:  # the rotated immediate of a PLT stub: #imm, rotation
            rotation = int(ops[1].lstrip("#"), 0)
            value = (value >> rotation | value << (32 - rotation)) & MASK
            return word(value), None if rotation == 0 else "true" if value >> 31 else "false"
        # An assembler encodes 0-255 unrotated; a larger one's rotation, and so
        # its carry, is not in the text.
        return word(value), None if value < 256 else "rotated"
    reg = state.value(ops[0])
    if len(ops) == 1:
        return reg, None
    m = re.fullmatch(r"(lsl|lsr|asr) #(\d+)", ops[1])
    if not m or len(ops) > 2:
        raise LiftError("the shifted operand %s" % ", ".join(ops))
    amount = int(m.group(2))
    if not 0 < amount <= (31 if m.group(1) == "lsl" else 32):
        raise LiftError("the shift %s" % ops[1])
    carry = bit(reg, 32 - amount if m.group(1) == "lsl" else amount - 1)
    return fold(SHIFTS[m.group(1)], reg, word(amount)), carry


def _logical(kind):
    """mov, mvn, orr and eor; lsl, lsr and asr are mov of a shifted register."""
    def handler(state, ops, s):
        rest = ops[1:] if kind in ("mov", "mvn") else ops[2:]
        if kind in SHIFTS:
            rest = [ops[1], "%s %s" % (kind, ops[2])]
        if kind == "mov" and len(rest) == 1 and not rest[0].startswith("#") and not s:
            state.set_gpr(ops[0], state.gpr(rest[0]))  # a copy keeps whatever it is
            return
        value, carry = operand2(state, rest)
        if kind == "mvn":
            value = fold("bvnot", value)
        elif kind in ("orr", "eor"):
            value = fold("bvor" if kind == "orr" else "bvxor", state.value(ops[1]), value)
        value = state.share(value)
        state.set_gpr(ops[0], ("int", value, False))
        if s:  # N and Z of the result, C from the shifter, V kept
            if carry == "rotated":
                raise LiftError("the carry of a rotated immediate")
            state.set_flags(bit(value, 31), is_zero(value), carry, None, kind + "s")
    return handler


def _test(kind):
    """teq, cmp and cmn: the flags of rn ^, - or + operand2."""
    def handler(state, ops, s):
        del s
        a = state.value(ops[0])
        b, carry = operand2(state, ops[1:])
        if kind == "teq":  # as a flag-setting eor: C from the shifter, V kept
            if carry == "rotated":
                raise LiftError("the carry of a rotated immediate")
            result = fold("bvxor", a, b)
            state.set_flags(bit(result, 31), is_zero(result), carry, None, kind)
            return
        if kind == "cmp":
            result = fold("bvsub", a, b)
            c = b_not(_ult(a, b))  # no borrow
            v = bit(fold("bvand", fold("bvxor", a, b), fold("bvxor", a, result)), 31)
        else:
            result = fold("bvadd", a, b)
            c = _ult(result, a)  # the add carried out
            v = bit(fold("bvand", fold("bvnot", fold("bvxor", a, b)), fold("bvxor", a, result)),
                    31)
        state.set_flags(bit(result, 31), is_zero(result), c, v, kind)
    return handler


def _ult(a, b):
    if number(a) is not None and number(b) is not None:
        return "true" if number(a) < number(b) else "false"
    return "(bvult %s %s)" % (a, b)


def _add_sub(sign):
    """add and sub: of a frame or an address and a constant, or of numbers."""
    def handler(state, ops, s):
        if s:
            raise LiftError("a flag-setting add or subtract")
        base = state.gpr(ops[1])
        amount, _ = operand2(state, ops[2:])
        if base[0] in ("frame", "address"):
            if number(amount) is None:
                raise LiftError("an address moved by an unknown amount")
            offset = number(amount)
            offset = offset - (1 << 32) if offset >> 31 else offset
            state.set_gpr(ops[0], (base[0], base[1] + sign * offset))
            return
        if ops[1] == "sp" or ops[0] == "sp":
            raise LiftError("sp moved by a register")
        state.set_gpr(ops[0], ("int", fold("bvadd" if sign > 0 else "bvsub",
                                           state.value(ops[1]), amount), False))
    return handler


def _str(state, ops, s):
    """str rt, [rn, #imm]{!}; push {rt} is str rt, [sp, #-4]!"""
    del s
    base, offset, reg, writeback = state.address(ops[1])
    if len(ops) > 2:
        raise LiftError("a post-indexed str")
    cell = state.gpr(ops[0])
    if writeback:  # rn moves first: a push stores at the new sp, not below it
        state.set_gpr(reg, (base[0], base[1] + offset))
        base, offset = state.gpr(reg), 0
    state.store(base, offset, 4, cell)


def _ldr(state, ops):
    """ldr rt, [rn, #imm]{!} and ldr rt, [rn], #imm: the loaded cell."""
    base, offset, reg, writeback = state.address(ops[1])
    if len(ops) > 2:  # post-indexed: the load at rn, then rn moves
        if offset or writeback:
            raise LiftError("the operand %s" % ", ".join(ops[1:]))
        cell = state.load(base, 0, 4)
        state.set_gpr(reg, (base[0], base[1] + int(ops[2].lstrip("#"), 0)))
        return cell
    cell = state.load(base, offset, 4)
    if writeback:
        state.set_gpr(reg, (base[0], base[1] + offset))
    return cell


def _push(state, ops, s):
    del s
    ARMHF.ARMHF["push"](state, ops)


def _pop(state, ops):
    names = ARMHF._registers(",".join(ops))  # pylint: disable=protected-access
    cells = [state.load(("frame", state.sp), 4 * i, 4) for i in range(len(names))]
    state.sp += 4 * len(names)
    for reg, cell in zip(names, cells):
        if reg != "pc":
            state.set_gpr(reg, cell)
    return cells[-1] if names[-1] == "pc" else None


ARMEL = {
    "mov": _logical("mov"), "mvn": _logical("mvn"), "orr": _logical("orr"),
    "eor": _logical("eor"),
    "lsl": _logical("lsl"), "lsr": _logical("lsr"), "asr": _logical("asr"),
    "teq": _test("teq"), "cmp": _test("cmp"), "cmn": _test("cmn"),
    "add": _add_sub(+1), "sub": _add_sub(-1), "str": _str, "push": _push,
    # ldr, pop, b, bl and bx may redirect a path: _step has them.
}
FLAG_SETTING = ("mov", "mvn", "orr", "eor", "lsl", "lsr", "asr")  # their S forms are entries too
ARMEL.update({m + "s": ARMEL[m] for m in FLAG_SETTING})
ARMEL.update({k: None for k in ("ldr", "pop", "b", "bl", "bx")})
ARMEL.update({"if " + c: None for c in CONDITIONS})  # conditional execution
ARMEL.update({name: None for name in SOFTWARE if name.startswith("__aeabi")})  # one name each
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage

MNEMONIC = re.compile(r"(?:(mov|mvn|orr|eor|lsl|lsr|asr|add|sub)(s?)|"
                      r"(teq|cmp|cmn|ldr|str|push|pop|bx|bl|b))(%s)?" % "|".join(CONDITIONS))


def normal(text):
    """armhf's normal form, with GNU's push and pop of one register as the
    str and ldr llvm-objdump prints, and llvm's hs and lo as cs and cc."""
    text = re.sub(r"\b(push|pop)\s+\{(\w+)\}", lambda m: "str\t%s, [sp, #-4]!" % m.group(2)
                  if m.group(1) == "push" else "ldr\t%s, [sp], #4" % m.group(2), text)
    mnemonic, operands = ARMHF.normal(text)
    m = re.fullmatch(r"(\w+?)(hs|lo)", mnemonic)
    if m and MNEMONIC.fullmatch(m.group(1)):
        mnemonic = m.group(1) + {"hs": "cs", "lo": "cc"}[m.group(2)]
    return mnemonic, operands


def _merge(state, taken, condition):
    """STATE becomes TAKEN where CONDITION holds and stays itself elsewhere."""
    if taken.sp != state.sp or taken.stack != state.stack or taken.path.call != state.path.call:
        raise LiftError("a conditional instruction that moves sp or writes memory")
    for reg, cell in taken.regs.items():
        old = state.regs[reg]
        if cell == old or reg == "nzcv":
            continue
        if cell[0] != "int" or old[0] != "int":
            raise LiftError("a conditional write of %s over %s"
                            % (core.describe(cell), core.describe(old)))
        state.put(reg, ("int", state.share(b_ite(condition, cell[1], old[1])),
                        cell[2] or old[2]))
    # A flag unknown on either side is unknown after.
    if taken.regs["nzcv"] != state.regs["nzcv"]:
        state.nzcv = tuple(None if None in (new, old)
                           else state.share(b_ite(condition, new, old), True)
                           for new, old in zip(taken.nzcv, state.nzcv))
    state.path.reads_mu = state.path.reads_mu or taken.path.reads_mu


def _jump(state, target):
    """b or bl to TARGET: the function's own code, libgcc's helpers or a PLT
    stub, decoded where the jump first reaches it."""
    state.enter(target)
    return target


def _return(state, where, link):
    """A return: to a local caller (a bl's return address), or to the
    caller, with the result in r1:r0."""
    if link[0] == "return":
        return link[1]
    state.check_exit(where, link)
    state.path.result = state.double("r1", "r0")
    return "exit"


def _step(state, mnemonic, ops, where):
    m = MNEMONIC.fullmatch(mnemonic)
    if not m:
        raise LiftError("the lifter does not model it")
    base = m.group(1) or m.group(3)
    s, condition = m.group(2) == "s", m.group(4)
    if condition:
        EXERCISED.add("if " + condition)
        holds_now = state.holds(condition)
        if base in ("bl", "ldr", "pop") or ops and ops[0] == "pc":
            raise LiftError("a conditional %s" % ("write of pc" if ops and ops[0] == "pc"
                                                   else base))
        if base in ("b", "bx"):
            if holds_now == "false":
                return None
            if holds_now != "true":
                # The taken side forks; this one falls through.
                taken = state.fork()
                taken.path.condition.append(holds_now)
                state.path.condition.append(b_not(holds_now))
                outcome = _step(taken, base, ops, where)
                if outcome == "exit":
                    raise LiftError("a conditional return straight to the caller")
                taken.path.jumps += 1
                state.forks.append((taken, outcome))
                return None
        elif holds_now != "true":
            if holds_now == "false":
                return None
            taken = state.fork()
            _step(taken, base + ("s" if s else ""), ops, where)
            _merge(state, taken, holds_now)
            return None
    EXERCISED.add(base + ("s" if s else ""))
    if base == "b":
        target = int(ops[0], 16)
        if target in state.software:  # a tail call: the routine returns to lr
            link = state.gpr("lr")
            EXERCISED.add(state.software[target])
            state.software_call(state.software[target])
            return _return(state, where, link)
        return _jump(state, target)
    if base == "bl":
        target = int(ops[0], 16)
        state.set_gpr("lr", ("return", state.next_pc))
        state.calls += 1
        if target in state.software:
            EXERCISED.add(state.software[target])
            state.software_call(state.software[target])
            return state.next_pc
        return _jump(state, target)
    if base == "bx":
        return _return(state, where, state.gpr(ops[0]))
    if base == "pop":
        link = _pop(state, ops)
        return None if link is None else _return(state, where, link)
    if base == "ldr":
        if ops[0] != "pc":
            state.set_gpr(ops[0], _ldr(state, ops))
            return None
        cell = _ldr(state, ops)
        if cell[0] == "function":  # the PLT stub's jump through the GOT slot
            return state.through_slot(cell, where)
        return _return(state, where, cell)
    if ops and ops[0] == "pc":
        raise LiftError("a write of pc")
    if ARMEL.get(base + ("s" if s else "")) is None:
        raise LiftError("the lifter does not model it")
    ARMEL[base + ("s" if s else "")](state, ops, s)
    return None


@per_file
def window(path, target):
    """The code from TARGET on, as each decoder reads it: WINDOW bytes, or
    fewer where the segment ends sooner."""
    length = WINDOW
    while length:
        try:
            return decoded_stub(path, target, length, GNU_OBJDUMP, LLVM_OPTIONS)
        except LiftError:
            length //= 2  # the window ran past the code's segment
    raise LiftError("a jump to 0x%x, outside the code" % target)


@per_file
def assumed_routines(image):
    """{address: name} of the assumed routines IMAGE defines, found by
    their .symtab names."""
    software = {}
    for name in SOFTWARE:
        try:
            software.setdefault(image.function(name)[0], name)
        except LoadError:
            pass
    return software


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the armel file at PATH, as loaded, and
    through the local code it calls."""
    image, entry, size = located(path, function)
    software = assumed_routines(image)
    if entry & 1:
        raise LiftError("%s is Thumb code: the lifter reads Arm functions" % function)
    code = tuple(dict(d) for d in decoded_stub(path, entry, size, GNU_OBJDUMP, LLVM_OPTIONS))

    def enter(target):
        if target not in code[0]:
            if not any(SOFTWARE[n] == "div" for n in software.values()):
                raise LiftError("a jump to 0x%x in a file with no symbol for __aeabi_ddiv: "
                                "which code is the division cannot be told" % target)
            for ours, theirs in zip(code, window(path, target)):
                ours.update({k: v for k, v in theirs.items() if k not in ours})

    state = State(ctx, image, x, mu)
    state.enter, state.software, state.calls = enter, software, 0
    current = [None]

    def fetch(pc, where):
        current[0] = pc
        return instruction(code[0], code[1], pc, where, normal, ARMHF.split)

    def step(s, mnemonic, ops, where):
        s.pc = current[0]
        return _step(s, mnemonic, ops, where)
    # One local routine may be called twice on a path, which is no loop.
    return walk(state, entry, fetch, step, function, MOST_PATHS,
                lambda state, pc: (pc, state.calls))
