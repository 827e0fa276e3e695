# SPDX-License-Identifier: MIT
"""riscv64 (RV64GC): the meaning of each instruction the lifter models
(RISCV64), the machine state it keeps, and the lift of one function.

The ABI (LP64D): x and mu arrive in fa0 and fa1, the result leaves in fa0,
the return address in ra; s0-s11, sp and fs0-fs11 are the caller's. The
rounding mode is fcsr.frm (an instruction's rm field must be dyn). There
is no red zone. The accrued flags, fflags, are state here: every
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
import struct

from lifting import (LIBM, LiftError, LoadError, MachineState, Path, arithmetic, bv, compare,
                     decoded, decoded_stub, flip, instruction, libm, split_instruction, walk)

NAME = "riscv64"
TARGET = "riscv64"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "riscv64-linux-gnu-objdump"
LLVM_OPTIONS = ("--triple=riscv64-linux-gnu", "--mattr=+m,+a,+f,+d,+c")
FALLS_THROUGH = True  # the sign test branches away from the formula path

CALLEE_SAVED = ("s0", "s1") + tuple("s%d" % n for n in range(2, 12))
CALLER_SAVED = ("t0", "t1", "t2") + tuple("a%d" % n for n in range(8)) + ("t3", "t4", "t5",
                                                                         "t6")
KEPT_FP = tuple("fs%d" % n for n in range(12))
PLT_STUB = 16  # bytes of a PLT entry: auipc, ld, jalr, nop


# The control (control.S, beside this file) proves; each of these, the
# control built with -DWRONG_<NAME>, plants one fault a caller sees (under
# qemu-user: a changed callee-saved register, a clobbered caller's frame,
# a crash, a wrong result, the caller's flags or rounding mode changed):
# (name, the function it is in, words of the refusal, or None where the
# proof refutes it with a counterexample).
WRONG_LIBRARIES = (
    ("flags_clobbered", "Q", "no comparison's result"),
    ("return_slot", "P", "is not to the caller"),
    ("caller_frame", "Q", "outside the function's frame"),
    ("partial_overlap", "P", "s0, which the caller keeps"),
    ("callee_saved_general", "Q", "s1, which the caller keeps"),
    ("callee_saved_fp", "Q", "fs0, which the caller keeps"),
    ("caller_saved_general", "P", "no address the lifter knows"),
    ("caller_saved_fp", "P", "a read of ft0"),
    ("writable_constant", "Q", "writable segment"),
    ("rounding_mode", "Q", "does not model it"),
    ("flags_written", "Q", "a write of fflags with a value other than the one read"),
    ("division_flags_taken_back", "Q", None),
)


def normal(text):
    """One decoder's reading in a form both print alike: numbers in hex,
    no label, GNU's `add rd,rs,imm` (from c.addi) as llvm's addi."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("#")[0]).strip()
    mnemonic, operands = split_instruction(text) if text else ("", [])
    branch = mnemonic in ("j", "jal", "beqz", "bnez", "beq", "bne", "blt", "bge", "bltu", "bgeu")
    out = []
    for i, o in enumerate(operands):
        if branch and i == len(operands) - 1 and re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        else:
            out.append(re.sub(r"(?<![\w.])(-?)(0x[0-9a-f]+|\d+)(?![\w.])",
                              lambda m: "%s0x%x" % (m.group(1), int(m.group(2), 0)), o))
    if mnemonic == "add" and out and re.fullmatch(r"-?0x[0-9a-f]+", out[-1]):
        mnemonic = "addi"
    return mnemonic, out


def is_f(operand):
    return re.fullmatch(r"f(t([0-9]|1[01])|a[0-7]|s([0-9]|1[01]))", operand) is not None


class State(MachineState):
    """The machine while one path is lifted: the f registers (64-bit
    terms), the general registers as cells (a register's value at entry,
    an address, a frame address, a function, a return address, a 64-bit
    term, a comparison's 0 or 1, or fflags as read after so many
    operations), the stack slots, and sp as an offset from its value at
    entry."""

    COPIED = ("fregs", "gprs", "stack")

    def __init__(self, ctx, image, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.fregs = {"fa0": x, "fa1": "MU"}
        self.fregs.update({r: ("entry", r) for r in KEPT_FP})  # to be kept, not read
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED + ("ra",)}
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
        if reg == "zero":
            return ("data", bv(0))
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

    def address(self, operand):
        """(base cell, offset) of imm(reg)."""
        m = re.fullmatch(r"(-?(?:0x)?[0-9a-f]+)?\((\w+)\)", operand)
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

    def store(self, operand, cell):
        base, offset = self.address(operand)
        if base[0] != "frame":
            raise LiftError("a store through something not in the frame: the functions may "
                            "write their own stack only")
        where = base[1] + offset
        if where + 8 > 0 or where < self.sp:
            raise LiftError("a store at %+d from sp at entry, outside the function's frame"
                            % where)
        self.stack[where] = cell

    def call(self, cell):
        """The PLT stub's jump through its GOT slot: a call if ra holds the
        return address of a jal, a tail call if ra is still the caller's.
        Returns where the path goes on (None: it returns to the caller)."""
        if cell[0] != "function" or cell[1] not in LIBM:
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % (cell,))
        name = cell[1]
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.sp % 16:
            raise LiftError("a call with sp at %+d from its value at entry: the ABI wants it "
                            "16-byte aligned" % self.sp)
        argument = self.f("fa0")
        self.path.call = (name, argument, libm(name, argument))
        link = self.gprs["ra"]
        if link == ("entry", "ra"):
            return None
        if link[0] != "return":
            raise LiftError("a call whose return address is %s" % (link,))
        # The callee may change every f register but fs0-fs11, the
        # caller-saved general registers and ra, and the stack below sp.
        self.fregs = {r: v for r, v in self.fregs.items() if r in KEPT_FP}
        self.fregs["fa0"] = self.path.call[2]
        for reg in CALLER_SAVED + ("ra",):
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.sp}
        return link[1]

    def check_exit(self, where):
        if self.gprs["ra"] != ("entry", "ra"):
            raise LiftError("the return at %s is not to the caller" % where)
        if self.sp != 0:
            raise LiftError("sp is %+d bytes off at %s" % (self.sp, where))
        for reg in CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))
        for reg in KEPT_FP:
            if self.fregs.get(reg) != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))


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
        state.set_gpr(ops[0], ("bool", term))
    return handler


def _frflags(state, ops):  # rd = fflags: the flags of every operation so far
    state.set_gpr(ops[0], ("fflags", len(state.path.operations), state.path.call))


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


def _fmv_d_x(state, ops):  # the bits of a general register
    cell = state.gpr(ops[1])
    if cell[0] != "data":
        raise LiftError("fmv.d.x from %s, which holds no value the lifter knows" % ops[1])
    state.set_f(ops[0], cell[1])


def _fmv_x_d(state, ops):
    state.set_gpr(ops[0], ("data", state.f(ops[1])))


def _fmv_d(state, ops):
    state.set_f(ops[0], state.f(ops[1]))


def _fneg_d(state, ops):  # fsgnjn.d rd, rs, rs: the sign bit flipped, NaNs included
    state.set_f(ops[0], flip(state.f(ops[1])))


def _arithmetic(op):
    def handler(state, ops):
        ops = _rounding(ops, 3)
        state.set_f(ops[0], arithmetic(state.ctx, state.path, op, state.f(ops[1]),
                                       state.f(ops[2]), state.ctx.rounding))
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
    state.set_gpr(ops[0], (cell[0], cell[1] + int(ops[2], 0)))


def _mv(state, ops):
    state.set_gpr(ops[0], state.gpr(ops[1]))


def _auipc(state, ops):  # rd = pc + (imm << 12)
    state.set_gpr(ops[0], ("address", state.next_pc - 4 + (int(ops[1], 0) << 12)))


def _ld(state, ops):
    state.set_gpr(ops[0], state.load(ops[1]))


def _sd(state, ops):
    state.store(ops[1], state.gpr(ops[0]))


def _fld(state, ops):  # a value, or a kept register's entry value back from the frame
    cell = state.load(ops[1])
    if cell[0] == "entry" and cell[1] == ops[0] and cell[1] in KEPT_FP:
        state.set_f(ops[0], cell)
        return
    if cell[0] != "data":
        raise LiftError("a load of %s into %s" % (cell, ops[0]))
    state.set_f(ops[0], cell[1])


def _fsd(state, ops):
    value = state.fregs.get(ops[0])
    state.store(ops[1], value if isinstance(value, tuple) else ("data", state.f(ops[0])))


RISCV64 = {
    "nop": _nothing, "flt.d": _fcompare("lt"), "fle.d": _fcompare("le"), "feq.d": _fcompare("eq"),
    "frflags": _frflags, "fsflags": _fsflags,
    "fmv.d.x": _fmv_d_x, "fmv.x.d": _fmv_x_d, "fmv.d": _fmv_d, "fneg.d": _fneg_d,
    "fdiv.d": _arithmetic("div"), "fmul.d": _arithmetic("mul"), "fadd.d": _arithmetic("add"),
    "fsub.d": _arithmetic("sub"),
    "beqz": _branch_zero(True), "bnez": _branch_zero(False),
    "addi": _addi, "mv": _mv, "auipc": _auipc, "ld": _ld, "sd": _sd, "fld": _fld, "fsd": _fsd,
    # j, jal, jalr and ret end or redirect a path: _step has them.
}
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _jump(state, target, link):
    """jal/j to TARGET: within the function, a jump; elsewhere, a PLT stub."""
    if link:
        state.set_gpr("ra", ("return", state.next_pc))
    if target in state.own:
        state.path.jumps += 1
    else:
        state.enter_stub(target)
    return target


def _step(state, mnemonic, ops, where):
    if mnemonic == "add" and re.fullmatch(r"-?(0x[0-9a-f]+|\d+)", ops[-1]):
        mnemonic = "addi"  # GNU's reading of c.addi
    if mnemonic == "ret":
        state.check_exit(where)
        state.path.result = state.f("fa0")
        return "exit"
    if mnemonic in ("j", "jal"):
        if mnemonic == "jal" and ops[:-1] not in ([], ["ra"]):
            raise LiftError("jal linking %s" % ops[0])
        return _jump(state, int(ops[-1], 16), mnemonic == "jal")
    if mnemonic in ("jr", "jalr"):  # the PLT stub's jump through the GOT slot
        target = ops[-1]
        if mnemonic == "jalr" and len(ops) == 2:
            state.set_gpr(ops[0], ("clobbered by the PLT stub",))
        back = state.call(state.gpr(target))
        if back is None:
            state.check_exit(where)
            state.path.result = state.path.call[2]
            return "exit"
        return back
    if mnemonic in RISCV64:
        RISCV64[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
        return None
    raise LiftError("the lifter does not model it")


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the riscv64 file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    code = (dict(gnu), dict(llvm))
    own = set(gnu)

    def enter_stub(target):
        if target not in code[0]:
            stub_gnu, stub_llvm = decoded_stub(path, target, PLT_STUB, GNU_OBJDUMP,
                                               LLVM_OPTIONS)
            code[0].update(stub_gnu)
            code[1].update(stub_llvm)

    state = State(ctx, image, x, mu)
    state.own, state.enter_stub = own, enter_stub  # kept by every fork
    return walk(state, entry, lambda pc, where: instruction(code[0], code[1], pc, where, normal),
                _step, function)
