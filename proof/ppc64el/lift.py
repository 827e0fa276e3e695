# SPDX-License-Identifier: MIT
"""ppc64el (64-bit POWER, little-endian, ELFv2): the meaning of each
instruction the lifter models (PPC64EL), the machine state it keeps, and
the lift of one function.

The ABI (ELFv2): x and mu arrive in f1 and f2, the result leaves in f1;
the caller enters at the global entry point with its address in r12, and
the function sets its own TOC pointer (r2) from it; the return address is
in the link register. r14-r31, r1 and f14-f31 are the caller's; r2 is
restored by the caller after a call into another module, from the TOC
save slot at 24(r1). The function may write its own frame, the 288-byte
protected zone below r1, and the caller's LR save doubleword at 16(r1).
The rounding mode is FPSCR.RN; the proof assumes FPSCR.NI (non-IEEE mode)
clear and the FPSCR's exception enables off, as Linux starts every
thread. GNU objdump prints extended mnemonics (blt, bge) and named
registers (f1, r12, cr0); llvm-objdump prints bt/bf with a CR bit and
plain numbers: `normal` makes the two alike. test_prove.py runs cases.S,
beside this file, under qemu-user, with every entry of PPC64EL exercised.
"""

import re
import struct

from lifting import (LIBM, LiftError, LoadError, MachineState, Path, arithmetic, bv, compare,
                     decoded, flip, instruction, libm, split_instruction, walk)

NAME = "ppc64el"
TARGET = "ppc64el"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "powerpc64le-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=powerpc64le-linux-gnu",)
FALLS_THROUGH = True

CALLEE_SAVED = tuple("r%d" % n for n in range(14, 32))
CALLER_SAVED = ("r0",) + tuple("r%d" % n for n in range(3, 13))
KEPT_FP = tuple("f%d" % n for n in range(14, 32))
PROTECTED_ZONE = 288
LR_SAVE = 16  # the caller's LR save doubleword, at 16 from r1 at entry

# Conditional branches, by GNU objdump's names: the bit of the CR field
# (0 lt, 1 gt, 2 eq, 3 so, which a floating-point comparison sets for
# unordered) and whether the branch is taken when it is set.
BRANCHES = {"blt": (0, True), "bgt": (1, True), "beq": (2, True), "bso": (3, True),
            "bge": (0, False), "ble": (1, False), "bne": (2, False), "bns": (3, False)}
ALIASES = {"bun": "bso", "bnu": "bns"}
CR_BITS = {"lt": 0, "gt": 1, "eq": 2, "so": 3, "un": 3}


def cr_bit(operand):
    """A CR bit as GNU objdump names it (eq, 4*cr7+lt) or as a number."""
    m = re.fullmatch(r"(?:4\*cr(\d)\+)?(lt|gt|eq|so|un)", operand)
    if m:
        return 4 * int(m.group(1) or "0") + CR_BITS[m.group(2)]
    return int(operand, 0)


def normal(text):
    """One decoder's reading in a form both print alike: no register
    prefixes, numbers in hex, bt/bf as the extended mnemonic, no branch
    hint."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    mnemonic, operands = split_instruction(text) if text else ("", [])
    mnemonic = ALIASES.get(mnemonic.rstrip("+-"), mnemonic.rstrip("+-"))
    if mnemonic.startswith("cr") and operands:
        operands = [str(cr_bit(o)) for o in operands]
    operands = [re.sub(r"\b(?:r|f|vs|cr)(\d+)\b", r"\1", o) for o in operands]
    if mnemonic in ("bt", "bf") and len(operands) == 2:
        bit = int(operands[0], 0)
        name = [b for b, (n, when) in BRANCHES.items()
                if n == bit % 4 and when == (mnemonic == "bt")][0]
        mnemonic, operands = name, ([str(bit // 4)] if bit // 4 else []) + operands[1:]
    if mnemonic in BRANCHES and len(operands) == 2 and operands[0] == "0":
        operands = operands[1:]
    branch = mnemonic in BRANCHES or mnemonic in ("b", "bl")
    out = []
    for i, o in enumerate(operands):
        if branch and i == len(operands) - 1 and re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        else:
            out.append(re.sub(r"(?<![\w.])(-?)(0x[0-9a-f]+|\d+)(?![\w.])",
                              lambda m: "%s0x%x" % (m.group(1), int(m.group(2), 0)), o))
    return mnemonic, out


def is_f(operand):
    return re.fullmatch(r"f([0-9]|[12][0-9]|3[01])", operand) is not None


class State(MachineState):
    """The machine while one path is lifted: the f registers (64-bit
    terms), the general registers, LR and CTR as cells (a register's value
    at entry, an address, a frame address, a function, a return address or
    a 64-bit term), the stack slots, the CR fields a comparison set, and r1
    as an offset from its value at entry."""

    COPIED = ("fregs", "gprs", "stack", "cr")

    def __init__(self, ctx, image, entry, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.fregs = {"f1": x, "f2": "MU"}
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED + ("r2", "lr", "ctr")}
        self.gprs["r12"] = ("address", entry)  # the global entry point's own address
        self.cr = {}  # CR bit: its term, where a comparison or a CR operation set it
        self.fregs.update({r: ("entry", r) for r in KEPT_FP})  # to be kept, not read
        self.sp, self.stack = 0, {}
        self.path = Path()
        self.next_pc = None
        self.forks = []

    def f(self, reg):
        if reg not in self.fregs or isinstance(self.fregs[reg], tuple):
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        value = self.fregs[reg]
        if value == "MU":
            self.path.reads_mu = True
            value = self.mu
        return value

    def set_f(self, reg, value):
        if not is_f(reg):
            raise LiftError("a write to %s" % reg)
        self.fregs[reg] = value

    def gpr(self, reg):
        if reg == "r1":
            return ("frame", self.sp)
        if reg not in self.gprs:
            raise LiftError("a read of %s" % reg)
        return self.gprs[reg]

    def set_gpr(self, reg, cell):
        if reg == "r1":
            if cell[0] != "frame":
                raise LiftError("r1 set from something not in the frame")
            self.sp = cell[1]
        elif reg in self.gprs:
            self.gprs[reg] = cell
        else:
            raise LiftError("a write to %s" % reg)

    def address(self, operand):
        m = re.fullmatch(r"(-?(?:0x)?[0-9a-f]+)?\((r\d+)\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.gpr(m.group(2)), int(m.group(1) or "0", 0)

    def load(self, operand):
        base, offset = self.address(operand)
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
            return ("function", self.image.slot_symbol(where))
        except LoadError:
            pass
        try:
            raw = self.image.constant(where, 8)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return ("data", bv(struct.unpack(self.image.endian + "Q", raw)[0]))

    def store_at(self, where, cell):
        if where != LR_SAVE and (where + 8 > 0 or where < self.sp - PROTECTED_ZONE):
            raise LiftError("a store at %+d from r1 at entry, outside the function's frame "
                            "and the caller's LR save doubleword" % where)
        self.stack[where] = cell

    def store(self, operand, cell):
        base, offset = self.address(operand)
        if base[0] != "frame":
            raise LiftError("a store through something not in the frame: the functions may "
                            "write their own stack only")
        self.store_at(base[1] + offset, cell)

    def call(self, cell, tail):
        if cell[0] != "function" or cell[1] not in LIBM:
            raise LiftError("a call of %s: the functions may call only exp and expm1, through "
                            "their PLT slots" % (cell,))
        name = cell[1]
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.sp % 16:
            raise LiftError("a call with r1 at %+d from its value at entry: the ABI wants it "
                            "16-byte aligned" % self.sp)
        argument = self.f("f1")
        self.path.call = (name, argument, libm(name, argument))
        if tail:
            return
        # The callee may change f0-f13, r0, r2 (the caller restores it),
        # r3-r12, LR, CTR, the CR fields and the protected zone below r1.
        self.fregs = {r: v for r, v in self.fregs.items() if r in KEPT_FP}
        self.fregs["f1"] = self.path.call[2]
        for reg in CALLER_SAVED + ("r2", "lr", "ctr"):
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.sp or k == LR_SAVE}
        self.cr = {}

    def check_exit(self, where):
        if self.gprs["lr"] != ("entry", "lr"):
            raise LiftError("the return at %s is not to the caller" % where)
        if self.sp != 0:
            raise LiftError("r1 is %+d bytes off at %s" % (self.sp, where))
        for reg in CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))
        for reg in KEPT_FP:
            if self.fregs.get(reg) != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in Power's order, destination first.

def _nothing(state, ops):
    del state, ops


def _ori(state, ops):  # ori r2,r2,0 and ori r0,r0,0: the nops the linker leaves
    if ops[0] != ops[1] or int(ops[2], 0) != 0:
        raise LiftError("ori is modelled only as a nop")
    del state


def _field(operand):
    m = re.fullmatch(r"cr([0-7])", operand)
    if not m:
        raise LiftError("the CR field %s" % operand)
    return int(m.group(1))


def _fcompare(quiet):  # fcmpu raises invalid for a signaling NaN, fcmpo for any NaN
    def handler(state, ops):
        field, a, b = (ops[0], ops[1], ops[2]) if len(ops) == 3 else ("cr0", ops[0], ops[1])
        unordered, less, equal = compare(state.path, state.f(a), state.f(b), quiet)
        greater = "(not (or %s %s %s))" % (unordered, less, equal)
        for i, term in enumerate((less, greater, equal, unordered)):
            state.cr[4 * _field(field) + i] = term
    return handler


def _cr_bit(state, operand):
    bit = cr_bit(operand)
    if bit not in state.cr:
        raise LiftError("CR bit %d, which no comparison the lifter models set" % bit)
    return state.cr[bit]


def _cr_logic(form):  # crD = form(crA, crB)
    def handler(state, ops):
        a, b = _cr_bit(state, ops[1]), _cr_bit(state, ops[2])
        state.cr[cr_bit(ops[0])] = form.format(a=a, b=b)
    return handler


def _bcond(name):
    bit, when = BRANCHES[name]

    def handler(state, ops):
        field, target = (ops[0], ops[1]) if len(ops) == 2 else ("cr0", ops[0])
        condition = _cr_bit(state, str(4 * _field(field) + bit))
        state.branch(condition if when else "(not %s)" % condition, int(target.split()[0], 16))
    return handler


def _xxlxor(state, ops):  # xxlxor vsN,vsN,vsN: zero; vs0-vs31 overlay f0-f31
    m = re.fullmatch(r"vs(\d+)", ops[0])
    if not m or int(m.group(1)) > 31 or ops[1] != ops[0] or ops[2] != ops[0]:
        raise LiftError("xxlxor is modelled only as the zero idiom of an f register")
    state.set_f("f" + m.group(1), bv(0))


def _fmr(state, ops):
    state.set_f(ops[0], state.f(ops[1]))


def _fneg(state, ops):  # the sign bit flipped, NaNs included
    state.set_f(ops[0], flip(state.f(ops[1])))


def _arithmetic(op):
    def handler(state, ops):
        state.set_f(ops[0], arithmetic(state.ctx, state.path, op, state.f(ops[1]),
                                       state.f(ops[2]), state.ctx.rounding))
    return handler


def _addi(shift):  # addi/addis rD, rA, imm: rA a frame or an address
    def handler(state, ops):
        cell = state.gpr(ops[1])
        if cell[0] not in ("frame", "address"):
            raise LiftError("only addi/addis to r1 or an address is modelled")
        state.set_gpr(ops[0], (cell[0], cell[1] + (int(ops[2], 0) << shift)))
    return handler


def _mr(state, ops):
    state.set_gpr(ops[0], state.gpr(ops[1]))


def _mfspr(register):
    def handler(state, ops):
        state.set_gpr(ops[0], state.gprs[register])
    return handler


def _mtspr(register):
    def handler(state, ops):
        state.gprs[register] = state.gpr(ops[0])
    return handler


def _ld(state, ops):
    state.set_gpr(ops[0], state.load(ops[1]))


def _std(state, ops):
    state.store(ops[1], state.gpr(ops[0]))


def _stdu(state, ops):  # the back chain stored at the new r1
    base, offset = state.address(ops[1])
    if ops[0] != "r1" or base[0] != "frame":
        raise LiftError("stdu is modelled only as the frame's allocation")
    state.store_at(base[1] + offset, ("frame", state.sp))
    state.sp = base[1] + offset


def _lfd(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load(ops[1])
    if cell[0] == "entry" and cell[1] == ops[0] and cell[1] in KEPT_FP:
        state.set_f(ops[0], cell)
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (cell, ops[0]))
    state.set_f(ops[0], cell[1])


def _stfd(state, ops):
    value = state.fregs.get(ops[0])
    state.store(ops[1], value if isinstance(value, tuple) else ("data", state.f(ops[0])))


PPC64EL = {
    "nop": _nothing, "ori": _ori, "fcmpu": _fcompare(quiet=True), "fcmpo": _fcompare(quiet=False),
    "xxlxor": _xxlxor, "fmr": _fmr, "fneg": _fneg,
    "fdiv": _arithmetic("div"), "fmul": _arithmetic("mul"), "fadd": _arithmetic("add"),
    "fsub": _arithmetic("sub"),
    "addi": _addi(0), "addis": _addi(16), "mr": _mr, "mflr": _mfspr("lr"), "mtlr": _mtspr("lr"),
    "mtctr": _mtspr("ctr"), "ld": _ld, "std": _std, "stdu": _stdu, "lfd": _lfd, "stfd": _stfd,
    # b, bctr, bctrl and blr end or redirect a path: _step has them.
}
PPC64EL.update({name: _bcond(name) for name in BRANCHES})
PPC64EL.update({"cror": _cr_logic("(or {a} {b})"), "crnor": _cr_logic("(not (or {a} {b}))"),
                "crand": _cr_logic("(and {a} {b})"), "crandc": _cr_logic("(and {a} (not {b}))"),
                "crorc": _cr_logic("(or {a} (not {b}))"),
                "crnot": lambda state, ops: _cr_logic("(not {a})")(state, ops + ops[1:])})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _step(state, mnemonic, ops, where):
    mnemonic = mnemonic.rstrip("+-")  # a branch's prediction hint
    if mnemonic == "blr":
        state.check_exit(where)
        state.path.result = state.f("f1")
        return "exit"
    if mnemonic == "bctr":  # a tail call
        state.call(state.gprs["ctr"], tail=True)
        state.check_exit(where)
        state.path.result = state.path.call[2]
        return "exit"
    if mnemonic == "bctrl":
        state.call(state.gprs["ctr"], tail=False)
        return None
    if mnemonic == "b":
        state.path.jumps += 1
        return int(ops[0].split()[0], 16)
    if mnemonic in PPC64EL:
        PPC64EL[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
        return None
    raise LiftError("the lifter does not model it")


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the ppc64el file at PATH, as loaded,
    entered at its global entry point."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    return walk(State(ctx, image, entry, x, mu), entry,
                lambda pc, where: instruction(gnu, llvm, pc, where, normal), _step, function)
