# SPDX-License-Identifier: MIT
"""mips64el (64-bit MIPS, n64 ABI): the meaning of each instruction the
lifter models (MIPS64EL), the machine state it keeps, and the lift of one
function. The comparisons, the FCC branches, the delay slots and the
walk are mipsel's (mipsel/lift.py), and so are the encoding of NaN (MIPS's
legacy one, as on Debian's mipsel) and the assumptions: FCSR.FS (flush to
zero) clear and the exception enables off, as Linux starts every thread.

The ABI (n64, PIC): the caller enters with the function's address in t9,
from which the function sets gp; x and mu arrive in $f12 and $f13, the
result leaves in $f0, the return address in ra; s0-s8, gp, sp and
$f24-$f31 are the caller's. Every f register holds a whole double (the
FR=1 mode n64 requires), moved to and from a general register with
dmtc1 and dmfc1; the sign flip is an integer xor with the sign bit, which
GCC makes by shifting -1 left 63 times. A general register and a stack
slot hold 64 bits. There is no argument area: the callee may use the stack
below sp only, and GCC's stack-clash probe writes one doubleword there
before sp moves, which is never read back. The GOT is bound without
relocations (loaded.py's mips_got), its words 8 bytes each.
test_prove.py runs cases.S, beside this file, under qemu-user, with every
entry of MIPS64EL exercised.
"""

import re
import struct

from lifting import LIBM, SIGN, LiftError, LoadError, Path, bv, decoded, flip, isa, libm, walk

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
    ("fcc_across_call", "P", "a branch on FCC0"),  # FCC0 tested after the call
    ("return_slot", "P", "is not to the caller"),  # s0 stored over ra's slot
    ("link_in_slot", "P", "is not to the caller"),  # ra saved in jalr's slot: the link
    ("callee_saved_general", "P", "s1, which the caller keeps"),
    ("callee_saved_fp", "P", "$f24, which the caller keeps"),
    ("gp_not_restored", "P", "gp, which the caller keeps"),  # n64's gp is the caller's
    ("caller_saved_general", "P", "v1 holds clobbered by expm1"),  # v1 across the call
    ("caller_saved_fp", "P", "a read of $f2"),  # $f2 across the call
    ("below_sp", "P", "holds nothing the function stored there"),  # read back after the call
    ("writable_constant", "Q", "in a writable segment"),
    ("fcsr_written", "P", "'ctc1 zero,c1_fcsr'"),  # the rounding mode set
    ("taken_slot", "Q", None),  # the branch's slot changes the taken side's result
    ("caller_frame", "P", "in the caller's frame"),  # n64 gives no argument area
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


def is_f(operand):
    return re.fullmatch(r"\$f([0-9]|[12][0-9]|3[01])", operand) is not None


def constant(term):
    """The number a 64-bit term stands for, or None where it is not one."""
    m = re.fullmatch(r"#x([0-9a-f]{16})", term)
    return int(m.group(1), 16) if m else None


def sign_extended(value, bits):
    value &= (1 << bits) - 1
    return (value - (1 << bits) if value >> (bits - 1) else value) & MASK


class State(MIPS.State):
    """The machine while one path is lifted: the f registers as doubles,
    the general registers as cells (a register's value at entry, an
    address, a frame address, a function, a 64-bit term), the stack as
    doublewords, the FCC bits as the last comparisons set them, and sp as
    an offset from its value at entry. The general registers are set and
    read as on mipsel, but for their width, and each exit checked as
    there, with n64's callee-saved registers."""

    CALLEE_SAVED, KEPT_FP = CALLEE_SAVED, KEPT_FP

    def __init__(self, ctx, image, entry, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.fregs = {"$f12": x, "$f13": "MU"}
        self.fregs.update({r: ("entry", r) for r in KEPT_FP})  # to be kept, not read
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED + ("ra",)}
        self.gprs["t9"] = ("address", entry)
        self.fcc = {}  # condition bit: its term
        self.sp, self.stack = 0, {}
        self.path = Path()
        self.path.legacy_nan = ctx.legacy_nan = LEGACY_NAN
        self.next_pc = None
        self.forks = []

    def double(self, reg):
        value = self.fregs.get(reg)
        if not is_f(reg) or value is None or isinstance(value, tuple):
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        if value == "MU":
            self.path.reads_mu = True
            return self.mu
        return value

    def set_double(self, reg, term):
        if not is_f(reg):
            raise LiftError("a write to %s, which is not an f register" % reg)
        self.fregs[reg] = term

    def gpr(self, reg):
        if reg == "zero":
            return ("data", bv(0))
        if reg == "sp":
            return ("frame", self.sp)
        if reg not in self.gprs:
            raise LiftError("a read of %s" % reg)
        return self.gprs[reg]

    def load(self, operand):
        """A doubleword: from the stack, a GOT word, or a constant."""
        base, offset = self.address(operand)
        if base[0] == "frame":
            cell = self.stack.get(base[1] + offset)
            if cell is None or cell[0] == "probe":
                raise LiftError("a load from the stack at %+d, which holds nothing the "
                                "function stored there" % (base[1] + offset))
            return cell
        if base[0] != "address":
            raise LiftError("a load through a register that holds no address the lifter knows")
        where = (base[1] + offset) & MASK
        try:
            got = self.image.mips_got(where)
        except LoadError as e:
            raise LiftError(str(e)) from e
        if got is not None:
            if got[0] == "local":
                return ("address", got[1])
            if got[2] != 0:
                raise LiftError("a GOT word of %s, which the file defines itself" % got[1])
            return ("function", got[1])
        try:
            raw = self.image.constant(where, 8)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return ("data", bv(struct.unpack("<Q", raw)[0]))

    def store(self, operand, cell):
        base, offset = self.address(operand)
        if base[0] != "frame":
            raise LiftError("a store through something not in the frame: the functions may "
                            "write their own stack only")
        where = base[1] + offset
        if where + 8 > 0:
            raise LiftError("a store at %+d from sp at entry, in the caller's frame" % where)
        if where % 8:
            raise LiftError("a store at %+d, not on a doubleword" % where)
        if where < self.sp:
            if where < self.sp - PROBE:
                raise LiftError("a store at %+d, more than a page below sp" % where)
            cell = ("probe",)  # the stack-clash probe: never read back
        self.stack[where] = cell

    def call(self, cell, tail):
        if cell[0] != "function" or cell[1] not in LIBM:
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT words" % (cell,))
        name = cell[1]
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.sp % 16:
            raise LiftError("a call with sp at %+d from its value at entry: the ABI wants it "
                            "16-byte aligned" % self.sp)
        argument = self.double("$f12")
        self.path.call = (name, argument, libm(name, argument))
        if tail:
            return
        # The callee may change every f register but $f24-$f31, the
        # caller-saved general registers, ra, the FCC bits and the stack
        # below sp.
        self.fregs = {r: v for r, v in self.fregs.items() if r in KEPT_FP}
        self.set_double("$f0", self.path.call[2])
        for reg in CALLER_SAVED + ("ra",):
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.sp}
        self.fcc = {}


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in MIPS order, destination first.

def _li(state, ops):  # addiu or ori of zero: a 16-bit immediate, signed for addiu
    state.set_gpr(ops[0], ("data", bv(sign_extended(int(ops[1], 0), 64))))


def _lui(state, ops):  # the 32-bit result, sign-extended
    state.set_gpr(ops[0], ("data", bv(sign_extended(int(ops[1], 0) << 16, 32))))


def _daddiu(state, ops):
    cell, amount = state.gpr(ops[1]), int(ops[2], 0)
    if cell[0] in ("frame", "address"):
        state.set_gpr(ops[0], (cell[0], cell[1] + amount))
    elif cell[0] == "data":
        state.set_gpr(ops[0], ("data", "(bvadd %s %s)" % (cell[1], bv(amount & MASK))))
    else:
        raise LiftError("daddiu to %s" % (cell,))


def _daddu(state, ops):  # an address plus a constant (gp from t9)
    a, b = state.gpr(ops[1]), state.gpr(ops[2])
    if b[0] == "address" and a[0] == "data":
        a, b = b, a
    if a[0] != "address" or b[0] != "data" or constant(b[1]) is None:
        raise LiftError("daddu of %s and %s" % (a[0], b[0]))
    state.set_gpr(ops[0], ("address", (a[1] + constant(b[1])) & MASK))


def _dsll32(state, ops):  # of a constant: GCC's sign bit
    value = constant(state.data(ops[1]))
    if value is None:
        raise LiftError("dsll32 of a number the lifter cannot fold")
    state.set_gpr(ops[0], ("data", bv(value << (int(ops[2], 0) + 32) & MASK)))


def _xor(state, ops):
    """A xor with the sign bit is the sign flip, in flip's own form (which
    the solvers reason about faster than any other)."""
    a, b = state.data(ops[1]), state.data(ops[2])
    if constant(a) == SIGN:
        a, b = b, a
    state.set_gpr(ops[0], ("data", flip(a) if constant(b) == SIGN else "(bvxor %s %s)" % (a, b)))


def _dmtc1(state, ops):
    state.set_double(ops[1], state.data(ops[0]))


def _dmfc1(state, ops):
    state.set_gpr(ops[0], ("data", state.double(ops[1])))


def _ld(state, ops):
    state.set_gpr(ops[0], state.load(ops[1]))


def _sd(state, ops):
    state.store(ops[1], state.gpr(ops[0]))


def _ldc1(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load(ops[1])
    if cell == ("entry-f", ops[0]) and ops[0] in KEPT_FP:
        state.fregs[ops[0]] = ("entry", ops[0])
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (cell, ops[0]))
    state.set_double(ops[0], cell[1])


def _sdc1(state, ops):
    value = state.fregs.get(ops[0])
    state.store(ops[1], ("entry-f", ops[0]) if value == ("entry", ops[0]) else
                ("data", state.double(ops[0])))


MIPS64EL = {
    "nop": MIPS.MIPSEL["nop"], "move": MIPS.MIPSEL["move"],
    "li": _li, "lui": _lui, "daddiu": _daddiu, "daddu": _daddu, "dsll32": _dsll32, "xor": _xor,
    "dmtc1": _dmtc1, "dmfc1": _dmfc1,
    "ld": _ld, "sd": _sd, "ldc1": _ldc1, "sdc1": _sdc1,
    # b, bc1f, bc1t, jr and jalr end or redirect a path after their delay slot: mipsel's step
    # has them.
}
# The arithmetic and the comparisons read and write doubles through the
# state's double and set_double: mipsel's entries, as they are.
MIPS64EL.update({m: MIPS.MIPSEL[m] for m in MIPS.MIPSEL if m.endswith(".d")})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage
State.TABLE, State.EXERCISED = MIPS64EL, EXERCISED


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the mips64el file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    state = State(ctx, image, entry, x, mu)
    # kept by every fork
    state.fetch = lambda pc, where: MIPS.decode_one(gnu, llvm, pc, where, NUMBER)
    return walk(state, entry, state.fetch, MIPS.step, function)
