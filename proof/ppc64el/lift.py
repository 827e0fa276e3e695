# SPDX-License-Identifier: MIT
"""ppc64el (64-bit POWER, little-endian, ELFv2): the meaning of each
instruction the lifter models (PPC64EL), its ABI as the core's data
(core.ABI), and the lift of one function.

The ABI (ELFv2): x and mu arrive in f1 and f2, the result leaves in f1;
the caller enters at the global entry point with its address in r12, and
the function sets its own TOC pointer (r2) from it; the return address is
in the link register. r14-r31, f14-f31 and the CR fields cr2-cr4 are the
caller's; r2 is restored by the caller after a call into another module,
from the TOC save slot at 24(r1). The callee may write the 288-byte
protected zone below r1 and, in its caller's frame, the CR save word at
8(r1) and the LR save doubleword at 16(r1): so those two of the
function's own frame are its callee's once it calls. The rounding mode is
FPSCR.RN; the proof assumes FPSCR.NI (non-IEEE mode) clear and the
FPSCR's exception enables off, as Linux starts every thread. GNU objdump
prints extended mnemonics (blt, bge) and named registers (f1, r12, cr0);
llvm-objdump prints bt/bf with a CR bit and plain numbers: `normal` makes
the two alike. test_prove.py runs cases.S, beside this file, under
qemu-user, with every entry of PPC64EL exercised, and the faults of
control.S (WRONG_LIBRARIES).
"""

import re
import struct

import core
from core import data
from lifting import (LiftError, arithmetic, bv, compare, flip, lift_as_loaded, modelled,
                     numbers_in_hex, split_instruction)

NAME = "ppc64el"
TARGET = "ppc64el"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "powerpc64le-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=powerpc64le-linux-gnu",)
FALLS_THROUGH = True
# A linker's call stub (clang's bl to libm): std r2,24(r1); addis r12,r2;
# ld r12 from the PLT slot; mtctr r12; bctr.
CALL_STUB = 20

GPRS = ("r0",) + tuple("r%d" % n for n in range(2, 13)) + tuple("r%d" % n for n in range(14, 32))
FPRS = tuple("f%d" % n for n in range(32))
FIELDS = tuple("cr%d" % n for n in range(8))
KEPT = tuple("r%d" % n for n in range(14, 32)) + FPRS[14:] + ("cr2", "cr3", "cr4")

# ELFv2: r13 (the thread pointer) is no one's to change and is in neither
# list, so a write of it refuses; r2 is the caller's to restore after a
# call into another module, so a call may change it.
ABI = core.ABI(NAME, "r1", arguments=("f1", "f2"), result="f1",
               caller_saved=tuple(r for r in GPRS + FPRS + FIELDS if r not in KEPT) + ("ctr",),
               callee_saved=KEPT, link="lr", red_zone=288, alignment=16,
               entry_areas=((8, 4), (16, 8)), call_areas=((8, 4), (16, 8)))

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
    out = numbers_in_hex(operands, branch)
    return mnemonic, out


F_REGISTER = r"f([0-9]|[12][0-9]|3[01])"


def is_f(operand):
    return re.fullmatch(F_REGISTER, operand) is not None


class State(core.State):
    """The machine while one path is lifted, kept as the core keeps it: the
    f registers hold 64-bit terms, the general registers, LR and CTR cells
    (an address, a frame address, a function, a value), each CR field the
    four terms a comparison set (lt, gt, eq, so), None for a bit no
    comparison set; r1 is the core's sp."""

    EXERCISED = set()  # the entries of the table some lift has run: test_prove.py's coverage
    own = frozenset()  # the function's own addresses: a bl elsewhere enters a call stub

    def enter_stub(self, target):
        raise LiftError("a bl to 0x%x: this lifter reads no call stubs" % target)

    DOUBLES, GENERAL = F_REGISTER, GPRS

    def __init__(self, ctx, image, entry, x, mu, abi=ABI):
        core.State.__init__(self, ctx, image, abi, mu=mu)
        self.put("f1", data(x))
        self.put("f2", data(core.MU))
        self.put("r12", ("address", entry))  # the global entry point's own address

    f, set_f = core.State.double, core.State.set_double

    address = core.State.displaced  # load8 and store8 are the core's

    def call(self, cell, tail):
        if cell[0] != "function":
            raise LiftError("a call of %s: the functions may call only exp and expm1, through "
                            "their PLT slots" % core.describe(cell))
        result = self.call_libm(cell[1], self.f("f1"), tail)
        if not tail:
            self.set_f("f1", result)
        return result

    def exit(self, where):
        self.check_exit(where, self.regs.get("lr"))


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


def _set_cr_bit(state, bit, term):
    """CR bit BIT set to TERM, the other bits of its field as they were."""
    cell = state.regs.get("cr%d" % (bit // 4))
    bits = list(cell[1]) if cell and cell[0] == "data" else [None] * 4
    bits[bit % 4] = term
    state.put("cr%d" % (bit // 4), data(tuple(bits)))


def _fcompare(quiet):  # fcmpu raises invalid for a signaling NaN, fcmpo for any NaN
    def handler(state, ops):
        field, a, b = (ops[0], ops[1], ops[2]) if len(ops) == 3 else ("cr0", ops[0], ops[1])
        unordered, less, equal = compare(state.path, state.f(a), state.f(b), quiet)
        greater = "(not (or %s %s %s))" % (unordered, less, equal)
        state.put("cr%d" % _field(field), data((less, greater, equal, unordered)))
    return handler


def _cr_bit(state, operand):
    bit = cr_bit(operand)
    cell = state.get("cr%d" % (bit // 4))
    if cell[0] != "data" or cell[1][bit % 4] is None:
        raise LiftError("CR bit %d, which no comparison the lifter models set" % bit)
    return cell[1][bit % 4]


def _cr_logic(form):  # crD = form(crA, crB)
    def handler(state, ops):
        a, b = _cr_bit(state, ops[1]), _cr_bit(state, ops[2])
        _set_cr_bit(state, cr_bit(ops[0]), form.format(a=a, b=b))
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


def _vsx_f(operand):  # vs0-vs31 overlay f0-f31
    m = re.fullmatch(r"vs(\d+)", operand)
    if not m or int(m.group(1)) > 31:
        raise LiftError("the VSX register %s, which overlays no f register" % operand)
    return "f" + m.group(1)


def _xsnegdp(state, ops):  # the sign bit flipped, NaNs included
    state.set_f(_vsx_f(ops[0]), flip(state.f(_vsx_f(ops[1]))))


def _xsarithmetic(op):  # the scalar double operation in FPSCR.RN, as the f one
    def handler(state, ops):
        a, b = _vsx_f(ops[1]), _vsx_f(ops[2])
        state.set_f(_vsx_f(ops[0]), arithmetic(state.ctx, state.path, op, state.f(a),
                                               state.f(b), state.ctx.rounding))
    return handler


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
        state.set_gpr(ops[0], state.get(register))
    return handler


def _mtspr(register):
    def handler(state, ops):
        state.put(register, state.gpr(ops[0]))
    return handler


def _ld(state, ops):
    state.set_gpr(ops[0], state.load8(ops[1]))


def _std(state, ops):
    state.store8(ops[1], state.gpr(ops[0]))


def _stdu(state, ops):  # the back chain stored at the new r1
    base, offset = state.address(ops[1])
    if ops[0] != "r1" or base[0] != "frame":
        raise LiftError("stdu is modelled only as the frame's allocation")
    state.store_at(base[1] + offset, 8, ("frame", state.sp))
    state.set_sp(("frame", base[1] + offset))


def _lfd(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load8(ops[1])
    if cell == core.entry(ops[0]) and is_f(ops[0]):
        state.put(ops[0], cell)
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (core.describe(cell), ops[0]))
    state.set_f(ops[0], cell[1])


def _lfs(state, ops):
    """A single-precision constant of the image, widened to double: exact,
    so done here on its bytes (a NaN, whose widening keeps the payload,
    refuses)."""
    base, offset = state.address(ops[1])
    if base[0] != "address":
        raise LiftError("lfs is modelled only as a constant's load")
    try:
        raw = state.image.constant(base[1] + offset, 4)
    except core.LoadError as e:
        raise LiftError(str(e)) from e
    order = "<" if state.image.endian == "<" else ">"
    value = struct.unpack(order + "f", raw)[0]
    if value != value:
        raise LiftError("lfs of a NaN")
    state.set_f(ops[0], bv(int.from_bytes(struct.pack("<d", value), "little")))


def _stfd(state, ops):  # a value, or a kept register's entry value saved
    cell = state.get(ops[0])
    state.store8(ops[1], cell if cell[0] == "entry" else data(state.f(ops[0])))


PPC64EL = {
    "nop": _nothing, "ori": _ori, "fcmpu": _fcompare(quiet=True), "fcmpo": _fcompare(quiet=False),
    "xxlxor": _xxlxor, "fmr": _fmr, "fneg": _fneg,
    "fdiv": _arithmetic("div"), "fmul": _arithmetic("mul"), "fadd": _arithmetic("add"),
    "fsub": _arithmetic("sub"),
    "addi": _addi(0), "addis": _addi(16), "mr": _mr, "mflr": _mfspr("lr"), "mtlr": _mtspr("lr"),
    "mtctr": _mtspr("ctr"), "ld": _ld, "std": _std, "stdu": _stdu, "lfd": _lfd, "stfd": _stfd,
    "lfs": _lfs, "xsnegdp": _xsnegdp, "xsdivdp": _xsarithmetic("div"),
    # b, bctr, bctrl and blr end or redirect a path: _step has them.
}
PPC64EL.update({name: _bcond(name) for name in BRANCHES})
PPC64EL.update({"cror": _cr_logic("(or {a} {b})"), "crnor": _cr_logic("(not (or {a} {b}))"),
                "crand": _cr_logic("(and {a} {b})"), "crandc": _cr_logic("(and {a} (not {b}))"),
                "crorc": _cr_logic("(or {a} (not {b}))"),
                "crnot": lambda state, ops: _cr_logic("(not {a})")(state, ops + ops[1:])})
# The faults test_prove.py plants in control.S, beside this file (each
# built with -DWRONG_<NAME>): (name, the function it is in, the words the
# lift refuses it with, or None where the proof must refute it).
WRONG_LIBRARIES = (
    ("cr_across_call", "P", "a read of cr0, which holds nothing the lifter knows: clobbered "
     "by expm1"),
    ("lr_slot", "P", "is not to the caller (it goes to the address"),
    ("own_lr_save", "P", "'ld r0,-32(r1)' at vmq_cdf_exponential_P+0x44: a load of 8 bytes "
     "from the stack at -32, which the lifter does not know"),
    ("partial_overlap", "P", "'ld r31,-16(r1)' at vmq_cdf_exponential_P+0x4c: a load of 8 "
     "bytes from the stack at -16, which the lifter does not know: they are not one cell"),
    ("kept_gpr", "P", "r31, which the caller keeps, is changed"),
    ("kept_fpr", "P", "f14, which the caller keeps, is changed"),
    ("kept_cr", "P", "cr2, which the caller keeps, is changed"),
    ("caller_gpr", "P", "a read of r0, which holds nothing the lifter knows: clobbered by expm1"),
    ("caller_fpr", "P", "a read of f0, which holds nothing the lifter knows: clobbered by expm1"),
    ("caller_frame", "P", "a store of 8 bytes at +24 from r1 at entry: the byte at +24 is "
     "outside the function's frame"),
    ("fpscr", "Q", "'mtfsfi 7,1' at vmq_cdf_exponential_Q+0x50: the lifter does not model it"),
    ("writable_constant", "Q", "writable segment"),
    ("sign_lost", "P", None),
)

EXERCISED = State.EXERCISED


def _step(state, mnemonic, ops, where):
    mnemonic = mnemonic.rstrip("+-")  # a branch's prediction hint
    if mnemonic == "blr":
        state.exit(where)
        state.path.result = state.f("f1")
        return "exit"
    if mnemonic == "bl":  # a call through a linker's call stub, which ends in bctr
        target = int(ops[0].split()[0], 16)
        if target in state.own:
            raise LiftError("a call into the function itself")
        state.enter_stub(target)
        state.put("lr", ("return", state.next_pc))
        return target
    if mnemonic == "bctr" and state.regs.get("lr", ("",))[0] == "return":  # a stub's jump
        back = state.get("lr")[1]
        state.call(state.get("ctr"), tail=False)
        return back
    if mnemonic == "bctr":  # a tail call
        state.path.result = state.call(state.get("ctr"), tail=True)
        state.exit(where)
        return "exit"
    if mnemonic == "bctrl":
        state.call(state.get("ctr"), tail=False)
        return None
    if mnemonic == "b":
        state.path.jumps += 1
        return int(ops[0].split()[0], 16)
    return modelled(PPC64EL, state.EXERCISED, state, mnemonic, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the ppc64el file at PATH, as loaded,
    entered at its global entry point."""
    return lift_as_loaded(lambda image, entry: State(ctx, image, entry, x, mu), path, function,
                          _step, normal, GNU_OBJDUMP, LLVM_OPTIONS, CALL_STUB)
