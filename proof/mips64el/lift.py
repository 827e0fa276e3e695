# SPDX-License-Identifier: MIT
"""mips64el (64-bit MIPS, n64 ABI): the meaning of each instruction the
lifter models (MIPS64EL), its ABI as the core's data (ABI), its state on
mipsel's, and the lift of one function. The comparisons, the FCC
branches and jumps with their delay slots, the doubles' loads and stores
are mipsel's entries (mipsel/lift.py), and so are the encoding of NaN
(MIPS's legacy one, as on Debian's mipsel) and the assumptions: FCSR.FS
(flush to zero) clear and the exception enables off, as Linux starts
every thread.

The ABI (n64, PIC): the caller enters with the function's address in t9,
from which the function sets gp; ABI says the rest. Every f register
holds a whole double (the FR=1 mode n64 requires), moved to and from a
general register with dmtc1 and dmfc1; the sign flip is an integer xor
with the sign bit, which GCC makes by shifting -1 left 63 times. A
general register and a stack slot hold 64 bits. GCC's stack-clash probe
writes a doubleword below sp before sp moves, which is never read back.
The GOT is bound without relocations (loaded.py's mips_got), its words 8
bytes each. test_prove.py runs cases.S, beside this file, under
qemu-user, with every entry of MIPS64EL exercised, and control.S's wrong
libraries (WRONG_LIBRARIES).
"""

import re

import core
from core import data
from lifting import SIGN, LiftError, bv, decoded, flip, isa, walk

MIPS = isa("mipsel")
NAME = "mips64el"
TARGET = "mips64el"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "mips64el-linux-gnuabi64-objdump"
LLVM_OPTIONS = ("--triple=mips64el-linux-gnuabi64",)
FALLS_THROUGH = True
LEGACY_NAN = True
PROBE = 4096

# control.S, beside this file, built with -DWRONG_<NAME>: (name, the function
# it breaks, words of the refusal the lift must give, or None where the
# proof must refute it with a counterexample).
WRONG_LIBRARIES = (
    ("fcc_across_call", "P", "a read of $fcc0, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # FCC0 tested after the call
    ("return_slot", "P", "is not to the caller (it goes to the caller's s0)"),  # over ra's slot
    ("link_in_slot", "P", "is not to the caller (it goes to link"),  # ra saved in jalr's slot
    ("callee_saved_general", "P", "s1, which the caller keeps, is changed"),
    ("callee_saved_fp", "P", "$f24, which the caller keeps, is changed"),
    ("gp_not_restored", "P", "gp, which the caller keeps, is changed"),  # n64's gp is kept
    ("caller_saved_general", "P", "a read of v1, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # v1 across the call
    ("caller_saved_fp", "P", "a read of $f2, which holds nothing the lifter knows: "
     "clobbered by expm1"),  # $f2 across the call
    ("below_sp", "P", "a load of 8 bytes from the stack at -40, which the lifter does not "
     "know"),  # a probe's doubleword read back after the call
    ("writable_constant", "Q", "in a writable segment"),
    ("fcsr_written", "P", "ctc1 zero,c1_fcsr' at"),  # the rounding mode set: not modelled
    ("taken_slot", "Q", None),  # the branch's slot changes the taken side's result
    ("caller_frame", "P", "the byte at +0 is outside the function's frame and the areas the "
     "ABI gives it"),  # n64 gives no argument area
    # A word over the upper half of s0's slot: no modelled store is narrower
    # than a slot, so the lift refuses the store itself, by name.
    ("partial_overlap", "P", "sw t9,12(sp)' at"),
    ("unaligned_store", "P", "not aligned to its size"),  # it traps
)

# n64's names: a4-a7 are o32's t0-t3, and t0-t3 follow them.
NAMES = ["zero", "at", "v0", "v1"] + ["a%d" % n for n in range(8)] + \
    ["t%d" % n for n in range(4)] + ["s%d" % n for n in range(8)] + \
    ["t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"]
NUMBER = {name: n for n, name in enumerate(NAMES)}
NUMBER["fp"] = 30
CALLEE_SAVED = tuple("s%d" % n for n in range(9)) + ("gp",)
CALLER_SAVED = ("at", "v0", "v1") + tuple("a%d" % n for n in range(8)) + \
    tuple("t%d" % n for n in range(4)) + ("t8", "t9")
KEPT_FP = tuple("$f%d" % n for n in range(24, 32))
MASK = (1 << 64) - 1


def constant(term):
    """The number a 64-bit term stands for, or None where it is not one."""
    m = re.fullmatch(r"#x([0-9a-f]{16})", term)
    return int(m.group(1), 16) if m else None


def sign_extended(value, bits):
    value &= (1 << bits) - 1
    return (value - (1 << bits) if value >> (bits - 1) else value) & MASK


# n64: x and mu in $f12 and $f13, the result in $f0, the return through
# ra. A call may change $f0-$f23, the FCC bits and the caller-saved
# general registers; s0-s8, gp and $f24-$f31 are kept. There is no
# argument area: the callee may write below its entry sp only, and the
# stack-clash probe below sp. sp is 16-byte aligned at a call. Stores are
# aligned to their size; every branch and jump has a delay slot.
ABI = core.ABI(NAME, "sp", arguments=("$f12", "$f13"), result="$f0",
               caller_saved=CALLER_SAVED + tuple("$f%d" % n for n in range(24)) + MIPS.FCC,
               callee_saved=CALLEE_SAVED + KEPT_FP, link="ra", frame_pointer="s8",
               alignment=16, probe=(-PROBE, 0), aligned_stores=True,
               delay_slots=MIPS.BRANCHES)


class State(MIPS.State):
    """The machine while one path is lifted: mipsel's state, with n64's
    ABI, whole doubles in the f registers and 64-bit general registers
    and stack slots."""

    WORD = 8

    def __init__(self, ctx, image, entry, x, mu):
        MIPS.State.__init__(self, ctx, image, entry, x, mu, ABI)

    def place_arguments(self, x):
        self.put("$f12", data(x))
        self.put("$f13", data(core.MU))

    # The core's double, set_double and number: any f register holds a
    # whole double, a general register a 64-bit term.
    DOUBLES = r"\$f([0-9]|[12][0-9]|3[01])"  # FR=1: every f register
    double, set_double, number = core.State.double, core.State.set_double, core.State.number

# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in MIPS order, destination first.

def _li(state, ops):  # addiu or ori of zero: a 16-bit immediate, signed for addiu
    state.set_gpr(ops[0], data(bv(sign_extended(int(ops[1], 0), 64))))


def _lui(state, ops):  # the 32-bit result, sign-extended
    state.set_gpr(ops[0], data(bv(sign_extended(int(ops[1], 0) << 16, 32))))


def _daddiu(state, ops):
    cell, amount = state.gpr(ops[1]), int(ops[2], 0)
    if cell[0] in ("frame", "address"):
        state.set_gpr(ops[0], (cell[0], cell[1] + amount))
    elif cell[0] == "data":
        state.set_gpr(ops[0], data("(bvadd %s %s)" % (cell[1], bv(amount & MASK))))
    else:
        raise LiftError("daddiu to %s" % core.describe(cell))


def _daddu(state, ops):  # an address plus a constant (gp from t9)
    a, b = state.gpr(ops[1]), state.gpr(ops[2])
    if b[0] == "address" and a[0] == "data":
        a, b = b, a
    if a[0] != "address" or b[0] != "data" or constant(b[1]) is None:
        raise LiftError("daddu of %s and %s" % (core.describe(a), core.describe(b)))
    state.set_gpr(ops[0], ("address", (a[1] + constant(b[1])) & MASK))


def _dsll32(state, ops):  # of a constant: GCC's sign bit
    value = constant(state.data(ops[1]))
    if value is None:
        raise LiftError("dsll32 of a number the lifter cannot fold")
    state.set_gpr(ops[0], data(bv(value << (int(ops[2], 0) + 32) & MASK)))


def _xor(state, ops):
    """A xor with the sign bit is the sign flip, in flip's own form (which
    the solvers reason about faster than any other)."""
    a, b = state.data(ops[1]), state.data(ops[2])
    if constant(a) == SIGN:
        a, b = b, a
    state.set_gpr(ops[0], data(flip(a) if constant(b) == SIGN else "(bvxor %s %s)" % (a, b)))


def _dmtc1(state, ops):
    state.set_double(ops[1], state.data(ops[0]))


def _dmfc1(state, ops):
    state.set_gpr(ops[0], data(state.double(ops[1])))


MIPS64EL = {
    "nop": MIPS.MIPSEL["nop"], "move": MIPS.MIPSEL["move"],
    "li": _li, "lui": _lui, "daddiu": _daddiu, "daddu": _daddu, "dsll32": _dsll32, "xor": _xor,
    "dmtc1": _dmtc1, "dmfc1": _dmfc1,
    # A general register's word, 8 bytes here: mipsel's lw and sw.
    "ld": MIPS.MIPSEL["lw"], "sd": MIPS.MIPSEL["sw"],
}
# The arithmetic, the comparisons, the doubles' loads and stores, the FCC
# branches and the jumps read and write registers through the state's
# double, set_double, gpr and value: mipsel's entries, as they are.
MIPS64EL.update({m: MIPS.MIPSEL[m] for m in MIPS.MIPSEL
                 if m.endswith(".d") or m in ("ldc1", "sdc1", "bc1f", "bc1t", "b", "jr", "jalr")})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage
State.TABLE, State.EXERCISED = MIPS64EL, EXERCISED


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the mips64el file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    return walk(State(ctx, image, entry, x, mu), entry,
                lambda pc, where: MIPS.decode_one(gnu, llvm, pc, where, NUMBER), MIPS.step,
                function, delay_slots=ABI.delay_slots)
