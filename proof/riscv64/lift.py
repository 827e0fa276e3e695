# SPDX-License-Identifier: MIT
"""riscv64 (RV64GC): the meaning of each instruction the lifter models
(RISCV64), the machine state it keeps, and the lift of one function.

The ABI (LP64D): x and mu arrive in fa0 and fa1, the result leaves in fa0,
the return address in ra; s0-s11, sp and fs0-fs11 are the caller's. The
rounding mode is fcsr.frm (an instruction's rm field must be dyn). What a
call changes, what an exit keeps and which stack bytes the function may
write are the core's rules (core.py), applied to ABI below. The accrued
flags, fflags, are state here: every
floating-point operation raises into them, and the compilers read and
write them around a comparison that would signal (frflags, flt.d,
fsflags), so the lift keeps which operations' flags a write back of an
earlier read takes away again. A write of anything else to fflags, or of
frm, stops the lift. A call goes through the PLT: the stub's own
instructions (auipc, ld, jalr) are lifted, as loaded, up to its jump
through the GOT slot. test_prove.py runs cases.S, beside this file, under
qemu-user, with every entry of RISCV64 exercised, and compares each lift
with it.
"""

import re

import core
from core import data, unknown
from lifting import (LiftError, arithmetic, bv, compare, flip, lift_as_loaded, modelled,
                     numbers_in_hex, split_instruction)

NAME = "riscv64"
TARGET = "riscv64"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "riscv64-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=riscv64-linux-gnu", "--mattr=+m,+a,+f,+d,+c")
FALLS_THROUGH = True  # the sign test branches away from the formula path

# LP64D: s1-s11, the frame pointer s0 and fs0-fs11 are the caller's; ra,
# t0-t6, a0-a7, ft0-ft11 and fa0-fa7 a call may change. No red zone; sp
# 16-byte aligned at a call. fflags and frm are not registers here: fflags
# is the path's operations' flags (Path), frm is never written.
ABI = core.ABI(NAME, "sp", arguments=("fa0", "fa1"), result="fa0",
               caller_saved=("ra", "t0", "t1", "t2") + tuple("a%d" % n for n in range(8))
               + ("t3", "t4", "t5", "t6") + tuple("ft%d" % n for n in range(12))
               + tuple("fa%d" % n for n in range(8)),
               callee_saved=tuple("s%d" % n for n in range(1, 12))
               + tuple("fs%d" % n for n in range(12)),
               link="ra", frame_pointer="s0")
PLT_STUB = 16  # bytes of a PLT entry: auipc, ld, jalr, nop


# The control (control.S, beside this file) proves; each of these, the
# control built with -DWRONG_<NAME>, plants one fault a caller sees, and
# ../misbehaves.c, run under qemu-user on each, must see it (a changed
# callee-saved register, the caller's frame written, a crash, a wrong
# result, the caller's flags or rounding mode changed, libm entered with sp
# misaligned): (name, the function it is in, words of the refusal, or None
# where the proof refutes it with a counterexample).
WRONG_LIBRARIES = (
    ("flags_clobbered", "Q", "a branch on a5, which holds no comparison's result"),
    ("return_slot", "P", "is not to the caller (it goes to a value)"),
    ("caller_frame", "Q", "a store of 8 bytes at +8 from sp at entry: the byte at +8 is outside "
     "the function's frame"),
    ("partial_overlap", "P", "'ld s0,8(sp)' at vmq_cdf_exponential_P+0x2c: a load of 8 bytes "
     "from the stack at -24, which the lifter does not know: they are not one cell"),
    ("callee_saved_general", "Q", "s1, which the caller keeps, is changed"),
    ("callee_saved_fp", "Q", "fs0, which the caller keeps, is changed"),
    ("caller_saved_general", "P", "a read of a1, which holds nothing the lifter knows: "
     "clobbered by expm1"),
    ("caller_saved_fp", "P", "a read of ft0, which holds nothing the lifter knows: clobbered by "
     "expm1"),
    ("misaligned_call", "P", "a call with sp at -24 from its value at entry: the ABI wants it "
     "16-byte aligned"),
    ("writable_constant", "Q", "writable segment"),
    ("rounding_mode", "Q", "'fsrm zero' at vmq_cdf_exponential_Q+0x0: the lifter does not model "
     "it"),
    ("flags_written", "Q", "'fsflags zero' at vmq_cdf_exponential_Q+0xc: a write of fflags with a "
     "value other than the one read on this path since the last libm call"),
    ("division_flags_taken_back", "Q", None),
)


def normal(text):
    """One decoder's reading in a form both print alike: numbers in hex,
    no label, GNU's `add rd,rs,imm` (from c.addi) as llvm's addi."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    mnemonic, operands = split_instruction(text) if text else ("", [])
    branch = mnemonic in ("j", "jal", "beqz", "bnez", "beq", "bne", "blt", "bge", "bltu", "bgeu")
    out = numbers_in_hex(operands, branch)
    if mnemonic in ("add", "sll") and out and re.fullmatch(r"-?0x[0-9a-f]+", out[-1]):
        mnemonic += "i"  # GNU's reading of c.addi and c.slli
    return mnemonic, out


F_REGISTER = r"f(t([0-9]|1[01])|a[0-7]|s([0-9]|1[01]))"


def is_f(operand):
    return re.fullmatch(F_REGISTER, operand) is not None


class State(core.State):
    """The machine while one path is lifted, kept as the core keeps it: the
    f and general registers hold cells (the core's, a return address a jal
    wrote, ("return", ADDRESS), a comparison's 0 or 1, ("bool", TERM), or
    fflags as frflags read it, ("fflags", OPERATIONS, CALL): after so many
    of the path's operations and that libm call), and sp is the core's
    offset from its value at entry. Every move copies a cell whole."""

    DOUBLES, ZERO = F_REGISTER, "zero"

    def __init__(self, ctx, image, x, mu):
        core.State.__init__(self, ctx, image, ABI, mu=mu)
        self.put("fa0", data(x))
        self.put("fa1", data(core.MU))

    f, set_reg = core.State.double, core.State.set_gpr

    address = core.State.displaced  # load8 and store8 are the core's

    def call(self, cell):
        """The PLT stub's jump through its GOT slot: a call if ra holds the
        return address of a jal, a tail call if ra is still the caller's.
        Returns where the path goes on (None: it returns to the caller)."""
        if cell[0] != "function":
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % core.describe(cell))
        link = self.regs["ra"]
        tail = link == core.entry("ra")
        if not tail and link[0] != "return":
            raise LiftError("a call whose return address is %s" % core.describe(link))
        result = self.call_libm(cell[1], self.f("fa0"), tail)
        if tail:
            return None
        self.put("fa0", data(result))
        return link[1]


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in RISC-V's order, destination first.

def _nothing(state, ops):
    del state, ops


def _rounding(ops, count):
    """The operands but an rm field, which must be dyn (the mode in frm)."""
    if len(ops) > count and ops[count] != "dyn":
        raise LiftError("a static rounding mode (%s): the functions round in the caller's"
                        % ops[count])
    return ops[:count]


def _fcompare(kind):  # flt.d and fle.d signal on any NaN, feq.d on a signaling one only
    def handler(state, ops):
        a, b = state.f(ops[1]), state.f(ops[2])
        _, less, equal = compare(state.path, a, b, quiet=kind == "eq")
        term = {"lt": less, "le": "(or %s %s)" % (less, equal), "eq": equal}[kind]
        state.set_reg(ops[0], ("bool", term))
    return handler


def _frflags(state, ops):  # rd = fflags: the flags of every operation so far
    state.set_reg(ops[0], ("fflags", len(state.path.operations), state.path.call))


def _fsflags(state, ops):
    """fflags = rs. Modelled only where rs holds what frflags read on this
    path with no libm call since: then the flags of the operations run
    since that read no longer reach the caller, and nothing else changes."""
    if len(ops) != 1:
        raise LiftError("fsflags with a destination is not modelled")
    cell = state.gpr(ops[0])
    if cell[0] != "fflags" or cell[2] is not state.path.call:
        raise LiftError("a write of fflags with a value other than the one read on this path "
                        "since the last libm call: it would change the caller's flags")
    for i in range(cell[1], len(state.path.operations)):
        state.path.invalid[i] = state.path.divide_by_zero[i] = "false"


def _fmv(dst_f, src_f):
    """fmv.d.x, fmv.x.d, fmv.d: the 64 bits, the cell whole."""
    def handler(state, ops):
        if is_f(ops[0]) != dst_f or is_f(ops[1]) != src_f:
            raise LiftError("the operands %s" % ",".join(ops))
        state.set_reg(ops[0], state.gpr(ops[1]))
    return handler


def _fneg_d(state, ops):  # fsgnjn.d rd, rs, rs: the sign bit flipped, NaNs included
    state.set_reg(ops[0], data(flip(state.f(ops[1]))))


def _arithmetic(op):
    def handler(state, ops):
        ops = _rounding(ops, 3)
        state.set_reg(ops[0], data(arithmetic(state.ctx, state.path, op, state.f(ops[1]),
                                              state.f(ops[2]), state.ctx.rounding)))
    return handler


def _branch_zero(taken_if_zero):  # beqz/bnez on a comparison's 0 or 1
    def handler(state, ops):
        cell = state.gpr(ops[0])
        if cell[0] != "bool":
            raise LiftError("a branch on %s, which holds no comparison's result" % ops[0])
        condition = "(not %s)" % cell[1] if taken_if_zero else cell[1]
        state.branch(condition, int(ops[1], 16))
    return handler


def _addi(state, ops):  # addi rd, rs, imm: sp or an address
    cell = state.gpr(ops[1])
    if cell[0] not in ("frame", "address"):
        raise LiftError("only addi to sp or an address is modelled")
    state.set_reg(ops[0], (cell[0], cell[1] + int(ops[2], 0)))


def _li(state, ops):  # li rd, imm: the 64-bit pattern, as clang builds a double's bits
    state.set_reg(ops[0], data(bv(int(ops[1], 0) & (1 << 64) - 1)))


def _slli(state, ops):
    """slli rd, rs, shamt: modelled on a constant that li wrote (the bits
    of a double such as 1.0, 0x3ff << 52)."""
    cell = state.gpr(ops[1])
    if cell[0] != "data" or not re.fullmatch(r"#x[0-9a-f]{16}", cell[1]):
        raise LiftError("slli is modelled on a constant only")
    shifted = int(cell[1][2:], 16) << int(ops[2], 0)
    state.set_reg(ops[0], data(bv(shifted & (1 << 64) - 1)))


def _mv(state, ops):
    state.set_reg(ops[0], state.gpr(ops[1]))


def _auipc(state, ops):  # rd = pc + (imm << 12)
    state.set_reg(ops[0], ("address", state.next_pc - 4 + (int(ops[1], 0) << 12)))


def _load(f):  # ld or fld: 8 bytes, into a general or an f register
    def handler(state, ops):
        if is_f(ops[0]) != f:
            raise LiftError("the operands %s" % ",".join(ops))
        state.set_reg(ops[0], state.load8(ops[1]))
    return handler


def _store(f):  # sd or fsd: a register's 8 bytes, its cell whole
    def handler(state, ops):
        if is_f(ops[0]) != f:
            raise LiftError("the operands %s" % ",".join(ops))
        state.store8(ops[1], state.gpr(ops[0]))
    return handler


RISCV64 = {
    "nop": _nothing, "flt.d": _fcompare("lt"), "fle.d": _fcompare("le"), "feq.d": _fcompare("eq"),
    "frflags": _frflags, "fsflags": _fsflags,
    "fmv.d.x": _fmv(True, False), "fmv.x.d": _fmv(False, True), "fmv.d": _fmv(True, True),
    "fneg.d": _fneg_d,
    "fdiv.d": _arithmetic("div"), "fmul.d": _arithmetic("mul"), "fadd.d": _arithmetic("add"),
    "fsub.d": _arithmetic("sub"),
    "beqz": _branch_zero(True), "bnez": _branch_zero(False),
    "addi": _addi, "li": _li, "slli": _slli, "mv": _mv, "auipc": _auipc, "ld": _load(False),
    "sd": _store(False),
    "fld": _load(True), "fsd": _store(True),
    # j, jal, jalr and ret end or redirect a path: _step has them.
}
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _jump(state, target, link):
    """jal/j to TARGET: within the function, a jump; elsewhere, a PLT stub."""
    if link:
        state.set_reg("ra", ("return", state.next_pc))
    if target in state.own:
        state.path.jumps += 1
    else:
        state.enter_stub(target)
    return target


def _step(state, mnemonic, ops, where):
    if mnemonic in ("add", "sll") and re.fullmatch(r"-?(0x[0-9a-f]+|\d+)", ops[-1]):
        mnemonic += "i"  # GNU's reading of c.addi and c.slli
    if mnemonic == "ret":
        state.check_exit(where, state.regs["ra"])
        state.path.result = state.f("fa0")
        return "exit"
    if mnemonic in ("j", "jal"):
        if mnemonic == "jal" and ops[:-1] not in ([], ["ra"]):
            raise LiftError("jal linking %s" % ops[0])
        return _jump(state, int(ops[-1], 16), mnemonic == "jal")
    if mnemonic in ("jr", "jalr") and re.fullmatch(r"-?(0x[0-9a-f]+|\d+)\(\w+\)", ops[-1]):
        # clang's call or tail call of a PLT stub: auipc then jalr or jr
        # imm(reg), to an address of the image (jalr imm(ra) links ra)
        base, offset = state.address(ops[-1])
        if base[0] != "address" or len(ops) > 1 and ops[0] != "ra":
            raise LiftError("a jump through %s, not to an address the lifter knows"
                            % core.describe(base))
        return _jump(state, base[1] + offset, mnemonic == "jalr")
    if mnemonic in ("jr", "jalr"):  # the PLT stub's jump through the GOT slot
        target = ops[-1]
        if mnemonic == "jalr" and len(ops) == 2:
            state.set_reg(ops[0], unknown("clobbered by the PLT stub"))
        back = state.call(state.gpr(target))
        if back is None:
            state.check_exit(where, state.regs["ra"])
            state.path.result = state.path.call[2]
            return "exit"
        return back
    return modelled(RISCV64, EXERCISED, state, mnemonic, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the riscv64 file at PATH, as loaded."""
    return lift_as_loaded(lambda image, entry: State(ctx, image, x, mu), path, function, _step,
                          normal, GNU_OBJDUMP, LLVM_OPTIONS, PLT_STUB)
