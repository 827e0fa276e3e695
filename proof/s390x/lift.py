# SPDX-License-Identifier: MIT
"""s390x (64-bit z/Architecture, big-endian): the meaning of each
instruction the lifter models (S390X), its ABI as the core's data
(core.ABI), and the lift of one function.

The ABI (s390x ELF): x and mu arrive in f0 and f2, the result leaves in
f0, the return address in r14; r6-r13, r15 (the stack pointer) and
f8-f15 are the caller's. The caller provides a 160-byte register save
area at r15, which the function may write (but for its back chain at 0);
below r15 it may write only the frame it allocates (there is no red
zone), and a call needs a save area of its own for the callee. The
rounding mode is the FPC's BFP rounding mode; the proof assumes the FPC's
exception masks off, as Linux starts every thread. A comparison sets the
condition code (the register cc here): 0 equal, 1 low, 2 high, 3
unordered; an instruction that sets it otherwise (load complement, an
add) leaves it unknown, so no branch can test it. A call goes through the
PLT: the stub's own instructions (larl, lg, br) are lifted, as loaded.
test_prove.py runs cases.S, beside this file, under qemu-user, with every
entry of S390X exercised, and the faults of control.S (WRONG_LIBRARIES).
"""

import re

import core
from core import data, unknown
from lifting import (LiftError, arithmetic, bv, compare, flip, lift_as_loaded, modelled,
                     numbers_in_hex, split_instruction)

NAME = "s390x"
TARGET = "s390x"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "s390x-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=s390x-linux-gnu",)
FALLS_THROUGH = True

GPRS = tuple("%%r%d" % n for n in range(15))
FPRS = tuple("%%f%d" % n for n in range(16))
PLT_STUB = 32

# The register save area is the 160 bytes at r15 but for the back chain
# word at 0, which stays its frame's owner's: the callee's in the
# caller's frame at entry, and at a call in the function's own.
SAVE_AREA = ((8, 152),)
ABI = core.ABI(NAME, "%r15", arguments=("%f0", "%f2"), result="%f0",
               caller_saved=GPRS[:6] + FPRS[:8] + ("cc",),
               callee_saved=GPRS[6:14] + FPRS[8:], link="%r14", red_zone=0, alignment=8,
               entry_areas=SAVE_AREA, call_areas=SAVE_AREA)

# Branch masks: bit 8 >> n is condition code n.
MASKS = {"o": 1, "h": 2, "nle": 3, "l": 4, "nhe": 5, "lh": 6, "ne": 7, "e": 8, "nlh": 9,
         "he": 10, "nl": 11, "le": 12, "nh": 13, "no": 14}


def normal(text):
    """One decoder's reading in a form both print alike: numbers in hex,
    no label, GNU's nopr as llvm's bcr 0 (a branch never taken)."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    mnemonic, operands = split_instruction(text) if text else ("", [])
    if mnemonic == "nopr":
        mnemonic, operands = "bcr", ["0"] + operands
    branch = mnemonic in ("j", "jg", "brasl", "larl", "brcl", "brc") or \
        re.fullmatch(r"jg?(%s)" % "|".join(MASKS), mnemonic) is not None
    out = numbers_in_hex(operands, branch, before=r"\w.%")
    return mnemonic, out


F_REGISTER = r"%f([0-9]|1[0-5])"


def is_f(operand):
    return re.fullmatch(F_REGISTER, operand) is not None


class State(core.State):
    """The machine while one path is lifted, kept as the core keeps it: the
    f registers hold 64-bit terms, the general registers cells (an address,
    a frame address, a function, a return address into the function, a
    value), cc the four terms a comparison set (cc 0 to 3); r15 is the
    core's sp."""

    DOUBLES, GENERAL = F_REGISTER, GPRS

    def __init__(self, ctx, image, x, mu):
        core.State.__init__(self, ctx, image, ABI, mu=mu)
        self.put("%f0", data(x))
        self.put("%f2", data(core.MU))
        self.cc_unknown("nothing (no comparison yet)")

    def cc_unknown(self, what):
        self.put("cc", unknown("set by %s, whose value the lifter does not compute" % what))

    f, set_f = core.State.double, core.State.set_double

    address = core.State.displaced

    def call(self, cell):
        """The PLT stub's jump through its GOT slot: a call if r14 holds a
        brasl's return address, a tail call if it is still the caller's.
        Returns where the path goes on (None: back to the caller)."""
        link = self.get("%r14")
        tail = link == core.entry("%r14")
        if not tail and link[0] != "return":
            raise LiftError("a call whose return address is %s" % core.describe(link))
        result = self.call_libm(cell[1], self.f("%f0"), tail)
        if tail:
            return None
        self.set_f("%f0", result)
        return link[1]


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in z/Architecture's order, the first
# operand the destination.

def _nothing(state, ops):
    del state, ops


def _compare(quiet):  # cdbr raises invalid for a signaling NaN, kdbr for any NaN
    def handler(state, ops):
        unordered, less, equal = compare(state.path, state.f(ops[0]), state.f(ops[1]), quiet)
        state.put("cc", data((equal, less, "(not (or %s %s %s))" % (unordered, less, equal),
                              unordered)))
    return handler


def _jcond(mask):
    def handler(state, ops):
        cc = state.value("cc")
        terms = [cc[n] for n in range(4) if mask & (8 >> n)]
        state.branch("(or %s)" % " ".join(terms) if len(terms) > 1 else terms[0],
                     int(ops[0], 16))
    return handler


def _lzdr(state, ops):  # +0
    state.set_f(ops[0], bv(0))


def _ldr(state, ops):
    state.set_f(ops[0], state.f(ops[1]))


def _lcdbr(state, ops):  # the sign bit flipped, NaNs included; the condition code set
    state.set_f(ops[0], flip(state.f(ops[1])))
    state.cc_unknown("load complement")


def _lcdfr(state, ops):  # the sign bit flipped, NaNs included; the condition code kept
    state.set_f(ops[0], flip(state.f(ops[1])))


def _ltdbr(state, ops):
    """Load and test: the value, a signaling NaN quieted (with invalid, as
    a quiet comparison with zero raises it), and the condition code of
    that comparison: 0 zero, 1 less, 2 greater, 3 a NaN. A NaN forks a path
    of its own, where the quiet bit is set (which quiets a signaling NaN
    and keeps a quiet one): the solvers take two plain terms far more
    easily than one that chooses between them."""
    value = state.f(ops[1])
    unordered, less, equal = compare(state.path, value, bv(0), True)
    state.put("cc", data((equal, less, "(not (or %s %s %s))" % (unordered, less, equal),
                          unordered)))
    state.branch(unordered, state.next_pc)
    state.forks[-1][0].path.jumps -= 1  # a fork of the meaning, not a jump the code takes
    state.forks[-1][0].set_f(ops[0], "(bvor %s %s)" % (value, bv(1 << 51)))
    state.set_f(ops[0], value)


def _arithmetic(op, sets_cc):
    def handler(state, ops):
        state.set_f(ops[0], arithmetic(state.ctx, state.path, op, state.f(ops[0]),
                                       state.f(ops[1]), state.ctx.rounding))
        if sets_cc:
            state.cc_unknown("a floating-point add or subtract")
    return handler


def _larl(state, ops):
    state.set_gpr(ops[0], ("address", int(ops[1], 16)))


def _lay(state, ops):  # lay/la rD, d(rB): an address or a frame address
    base, offset = state.address(ops[1])
    if base[0] not in ("frame", "address"):
        raise LiftError("only an address in the frame or the image is modelled")
    state.set_gpr(ops[0], (base[0], base[1] + offset))


def _aghi(state, ops):  # add to r15 or an address; the condition code set
    cell = state.gpr(ops[0])
    if cell[0] not in ("frame", "address"):
        raise LiftError("only aghi to r15 or an address is modelled")
    state.set_gpr(ops[0], (cell[0], cell[1] + int(ops[1], 0)))
    state.cc_unknown("an integer add")


def _lg(state, ops):
    state.set_gpr(ops[0], state.load_doubleword(*state.address(ops[1])))


def _stg(state, ops):
    state.store(*state.address(ops[1]), 8, state.gpr(ops[0]))


def _registers(first, last):
    a, b = int(first[2:]), int(last[2:])
    if a > b:
        raise LiftError("a register range that wraps around")
    return ["%%r%d" % n for n in range(a, b + 1)]


def _stmg(state, ops):
    base, offset = state.address(ops[2])
    for i, reg in enumerate(_registers(ops[0], ops[1])):
        state.store(base, offset + 8 * i, 8, state.gpr(reg))


def _lmg(state, ops):
    base, offset = state.address(ops[2])
    cells = [state.load_doubleword(base, offset + 8 * i)
             for i in range(len(_registers(ops[0], ops[1])))]
    for reg, cell in zip(_registers(ops[0], ops[1]), cells):
        state.set_gpr(reg, cell)


def _ld(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load_doubleword(*state.address(ops[1]))
    if cell == core.entry(ops[0]) and is_f(ops[0]):
        state.put(ops[0], cell)
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (core.describe(cell), ops[0]))
    state.set_f(ops[0], cell[1])


def _std(state, ops):  # a value, or a kept register's entry value saved
    cell = state.get(ops[0])
    state.store(*state.address(ops[1]), 8, cell if cell[0] == "entry" else data(state.f(ops[0])))


S390X = {
    "nopr": _nothing, "cdbr": _compare(quiet=True), "kdbr": _compare(quiet=False),
    "lzdr": _lzdr, "ldr": _ldr, "lcdbr": _lcdbr, "lcdfr": _lcdfr, "ltdbr": _ltdbr,
    "ddbr": _arithmetic("div", False), "mdbr": _arithmetic("mul", False),
    "adbr": _arithmetic("add", True), "sdbr": _arithmetic("sub", True),
    "larl": _larl, "lay": _lay, "la": _lay, "aghi": _aghi, "lg": _lg, "stg": _stg,
    "stmg": _stmg, "lmg": _lmg, "ld": _ld, "std": _std,
    # j, jg, brasl and br end or redirect a path: _step has them.
}
S390X.update({"j" + c: _jcond(m) for c, m in MASKS.items()})
# The faults test_prove.py plants in control.S, beside this file (each
# built with -DWRONG_<NAME>): (name, the function it is in, the words the
# lift refuses it with, or None where the proof must refute it).
WRONG_LIBRARIES = (
    ("cc_clobbered", "P", "a read of cc, which holds nothing the lifter knows: set by load "
     "complement"),
    ("return_slot", "P", "is not to the caller (it goes to the caller's %r6)"),
    ("partial_overlap", "P", "'lmg %r13,%r15,264(%r15)' at vmq_cdf_exponential_P+0x2c: a load "
     "of 8 bytes from the stack at +104, which the lifter does not know: they are not one cell"),
    ("kept_gpr", "Q", "%r6, which the caller keeps, is changed"),
    ("kept_fpr", "P", "%f8, which the caller keeps, is changed"),
    ("caller_gpr", "P", "a read of %r5, which holds nothing the lifter knows: clobbered by "
     "expm1"),
    ("caller_fpr", "P", "a read of %f4, which holds nothing the lifter knows: clobbered by "
     "expm1"),
    ("caller_frame", "P", "a store of 8 bytes at +160 from %r15 at entry: the byte at +160 is "
     "outside the function's frame"),
    ("no_save_area", "P", "a call with %r15 at +0: the 152 bytes at +8 from it that the callee "
     "may write are not in the function's frame"),
    ("fpc", "Q", "'srnm 1' at vmq_cdf_exponential_Q+0x20: the lifter does not model it"),
    ("writable_constant", "Q", "writable segment"),
    ("sign_lost", "P", None),
)

EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _step(state, mnemonic, ops, where):
    if mnemonic == "br":
        cell = state.gpr(ops[0])
        if cell[0] != "function":  # a return
            state.check_exit(where, cell)
            state.path.result = state.f("%f0")
            return "exit"
        back = state.call(cell)  # the PLT stub's jump through the slot
        if back is None:
            state.check_exit(where, state.get("%r14"))
            state.path.result = state.path.call[2]
            return "exit"
        return back
    if mnemonic in ("j", "jg", "brasl"):
        target = int(ops[-1], 16)
        if mnemonic == "brasl":
            if ops[0] != "%r14":
                raise LiftError("brasl linking %s" % ops[0])
            state.set_gpr("%r14", ("return", state.next_pc))
        if target in state.own:
            state.path.jumps += 1
        else:
            state.enter_stub(target)
        return target
    return modelled(S390X, EXERCISED, state, mnemonic, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the s390x file at PATH, as loaded."""
    return lift_as_loaded(lambda image, entry: State(ctx, image, x, mu), path, function, _step,
                          normal, GNU_OBJDUMP, LLVM_OPTIONS, PLT_STUB)
