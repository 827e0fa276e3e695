# SPDX-License-Identifier: MIT
"""armhf (32-bit Arm, VFPv3-D16, hard-float ABI, Thumb-2): the meaning of
each instruction the lifter models (ARMHF), the machine state it keeps,
and the lift of one function.

The ABI (AAPCS, VFP variant): x and mu arrive in d0 and d1, the result
leaves in d0, the return address in lr; r4-r11, sp and d8-d15 are the
caller's. The functions are Thumb-2 code (a symbol's value has bit 0
set); the PLT stub a call goes through is Arm code, entered by blx, and
is lifted as loaded, up to its load of pc from the GOT slot. The rounding
mode is FPSCR.RMode; the proof assumes FPSCR.FZ (flush-to-zero) and
FPSCR.DN (default NaN) clear, as Linux starts every thread. vcmp sets
FPSCR's NZCV (less 1000, equal 0110, greater 0010, unordered 0011) and
vmrs copies it to the APSR, which the branches test. There is no red
zone: the function writes its own frame, and the stack-clash probe
(GCC's -fstack-clash-protection) writes one word below sp, within a page,
which nothing reads back. test_prove.py runs cases.S, beside this file,
under qemu-user, with every entry of ARMHF exercised.
"""

import re
import struct

import core
from lifting import (LiftError, LoadError, arithmetic, bv, compare, decoded_stub, flip,
                     instruction, located, modelled, split_instruction, walk)

NAME = "armhf"
TARGET = "armhf"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "arm-linux-gnueabihf-objdump"
THUMB = (("--triple=thumbv7a-linux-gnueabihf",), ("-M", "force-thumb"))
ARM = (("--triple=armv7a-linux-gnueabihf",), ())
FALLS_THROUGH = True
PLT_STUB = 12
PAGE = 4096  # how far below sp the stack-clash probe may write

CALLEE_SAVED = ("r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11")
CALLER_SAVED = ("r0", "r1", "r2", "r3", "r12")
GPRS = CALLER_SAVED + CALLEE_SAVED + ("lr",)
KEPT_FP = tuple("d%d" % n for n in range(8, 16))  # their 64 bits: all AAPCS keeps
FLAGS = ("nzcv", "fpscr.nzcv")  # the APSR's flags, and FPSCR's that vcmp sets
# AAPCS, VFP variant: no red zone, sp 8-byte aligned at a call, r7 Thumb's
# frame pointer. GCC's stack-clash probe writes one word as far below sp as
# the frame it is about to allocate (P's: 8 bytes below, after its push), up
# to a page: a store there is allowed, and never read back.
ABI = core.ABI(NAME, "sp", arguments=("d0", "d1"), result="d0",
               caller_saved=CALLER_SAVED + tuple("d%d" % n for n in list(range(8)) +
                                                 list(range(16, 32))) + FLAGS,
               callee_saved=CALLEE_SAVED + KEPT_FP, link="lr", frame_pointer="r7",
               red_zone=0, alignment=8, probe=(-PAGE, 0))
ALIASES = {"ip": "r12", "sb": "r9", "sl": "r10", "fp": "r11"}
CONDITIONS = ("eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le")

# control.S beside this file built with -DWRONG_<NAME>: (name, the function
# it breaks, a fragment of the refusal, or None where the proof refutes it).
WRONG_LIBRARIES = (
    ("flags_clobbered", "P", "a read of nzcv, which holds nothing the lifter knows: clobbered "
     "by expm1"),  # bmi after the call
    ("no_vmrs", "P", "a read of nzcv as a value, where it holds the caller's nzcv"),
    ("return_slot", "P", "is not to the caller (it goes to the caller's r4)"),  # over saved lr
    ("caller_frame", "P", "the byte at +0 is outside the function's frame"),
    ("fp_slot_overlap", "P", "a load of 8 bytes from the stack at -16, which the lifter does not "
     "know: they are not one cell the function stored"),  # d8's saved slot half-written
    ("callee_saved", "Q", "r11, which the caller keeps, is changed"),
    ("callee_saved_fp", "P", "d8, which the caller keeps, is changed"),
    ("caller_saved", "Q", "a read of r12, which holds nothing the lifter knows: clobbered by "
     "exp"),  # lr kept in ip, which the PLT stub writes
    ("caller_saved_fp", "P", "a read of d7, which holds nothing the lifter knows: clobbered by "
     "expm1"),  # -1.0 kept in d7 across expm1
    ("spill_below_sp", "P", "a load of 8 bytes from the stack at -16, which the lifter does not "
     "know: nothing the function stored is there"),  # no red zone: expm1's frame
    ("misaligned_call", "P", "a call with sp at -4 from its value at entry: the ABI wants it "
     "8-byte aligned"),
    ("writable_constant", "Q", "writable segment"),  # 1.0 from .data
    ("rounding_mode", "Q", "a write of FPSCR"),  # vmsr fpscr of 0
)


def vfp_immediate(imm8):
    """The double of VFP's 8-bit immediate: sign, exponent NOT(b):bbbbbbbb:cd,
    fraction efgh followed by zeros."""
    b = imm8 >> 6 & 1
    exponent = (1 - b) << 10 | (0xFF if b else 0) << 2 | imm8 >> 4 & 3
    return (imm8 >> 7) << 63 | exponent << 52 | (imm8 & 0xF) << 48


def double_of(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def split(text):
    return split_instruction(text, "@")


def _immediate(mnemonic, text):
    """#... as a number: vmov.f64's GNU form is the 8-bit encoding, llvm's
    the double; vcmp's #0.0 and #0 alike."""
    text = text.lstrip("#")
    if re.fullmatch(r"-?\d+\.\d*(e[+-]?\d+)?", text):
        return float(text)
    value = int(text, 0)
    if mnemonic.startswith("vmov"):
        return double_of(vfp_immediate(value))
    if mnemonic.startswith("vcmp"):
        return float(value)
    return value


def normal(text):
    """One decoder's reading in a form both print alike: register aliases
    (ip is r12), numbers as values, no .n width, no label."""
    text = re.sub(r"\s*<[^>]*>", "", text.split("@")[0]).strip()
    mnemonic, operands = split(text) if text else ("", [])
    if mnemonic.endswith(".n"):
        mnemonic = mnemonic[:-2]
    mnemonic = {"blo": "bcc", "bhs": "bcs"}.get(mnemonic, mnemonic)  # llvm's names
    branch = re.fullmatch(r"b(l|lx|%s)?(\.w)?" % "|".join(CONDITIONS), mnemonic) is not None
    out = []
    for i, o in enumerate(operands):
        o = re.sub(r"\b(ip|sb|sl|fp)\b", lambda m: ALIASES[m.group(1)], o)
        if branch and i == len(operands) - 1 and re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        elif re.fullmatch(r"#?-?[0-9][0-9a-fx.e+-]*", o):
            out.append(repr(_immediate(mnemonic, o)))
        else:
            out.append(re.sub(r"#(-?(?:0x[0-9a-f]+|\d+))", lambda m: "#%d" % int(m.group(1), 0),
                              o))
    return mnemonic, out


D_REGISTER = r"d([0-9]|[12][0-9]|3[01])"


def is_d(operand):
    return re.fullmatch(D_REGISTER, operand) is not None


class State(core.State):
    """The machine while one path is lifted (core.State): the d registers
    hold 64-bit terms, the general registers cells (core's kinds, a number
    as ("data", a 64-bit term), and ("return", ADDRESS), a bl's return
    address), nzcv the APSR's flags and fpscr.nzcv FPSCR's as the last
    comparison set them ((N, Z, C, V), four Boolean terms)."""

    DOUBLES, GENERAL = D_REGISTER, GPRS

    def __init__(self, ctx, image, x, mu, abi=ABI):
        core.State.__init__(self, ctx, image, abi, mu=mu)
        self.put("d0", core.data(x))
        self.put("d1", core.data(core.MU))
        self.pc, self.arm = None, False

    d, set_d = core.State.double, core.State.set_double

    def d_cell(self, reg):
        """The cell of d register REG as a store keeps it: a double, or its
        value at entry (which a save and restore keep)."""
        if not is_d(reg):
            raise LiftError("a store of %s: only d registers are modelled" % reg)
        cell = self.get(reg)
        if cell[0] == "data":
            return core.data(self.d(reg))
        return cell

    def gpr(self, reg):
        reg = ALIASES.get(reg, reg)
        if reg == "pc":  # as an operand: the instruction's address + 4 in Thumb, + 8 in Arm
            return ("address", self.pc + (8 if self.arm else 4))
        return core.State.gpr(self, reg)

    def set_gpr(self, reg, cell):
        core.State.set_gpr(self, ALIASES.get(reg, reg), cell)

    def address(self, operand):
        """(base cell, offset, base register, writeback) of [rB, #imm]{!}."""
        m = re.fullmatch(r"\[(\w+)(?:, #(-?\w+))?\](!?)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        base = self.gpr(m.group(1))
        if m.group(1) == "pc":  # a literal: from the word-aligned pc
            base = ("address", base[1] & ~3)
        return base, int(m.group(2) or "0", 0), m.group(1), m.group(3) == "!"

    def load(self, base, offset, size):
        """The stack's cell (core.State.load), or a literal or GOT slot."""
        if base[0] == "frame":
            return core.State.load(self, base, offset, size)
        if base[0] != "address":
            raise LiftError("a load through %s, which is no address the lifter knows"
                            % core.describe(base))
        where = base[1] + offset
        if size == 4:
            try:
                return ("function", self.image.slot_symbol(where))
            except LoadError:
                pass
        try:
            raw = self.image.constant(where, size)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return core.data(bv(struct.unpack("<" + "IQ"[size // 8], raw)[0]))

    def call(self, cell):
        """The PLT stub's load of pc from the GOT slot: a call if lr holds
        a bl's return address, a tail call if it is still the caller's."""
        if cell[0] != "function":
            raise LiftError("a jump to %s: the functions may call only exp and expm1, through "
                            "their GOT slots" % core.describe(cell))
        link = self.regs["lr"]
        tail = link == core.entry("lr")
        if not tail and link[0] != "return":
            raise LiftError("a call whose return address is %s" % core.describe(link))
        self.result_in(self.call_libm(cell[1], self.argument(), tail))
        return None if tail else link[1]

    def through_slot(self, cell, where):
        """The PLT stub's load of CELL into pc at WHERE: a call, whose return
        address is the walk's next, or a tail call, whose path exits."""
        back = self.call(cell)
        if back is not None:
            return back
        self.check_exit(where, core.entry("lr"))
        self.path.result = self.path.call[2]
        return "exit"

    def argument(self):
        """A double argument's or result's place: d0."""
        return self.d("d0")

    def result_in(self, result):
        """RESULT (64 bits) where a double result leaves: d0."""
        self.set_d("d0", result)


# The instructions the lifter models, under the rule x86_64/lift.py states:
# an entry gives everything its instruction changes in the state kept here
# or raises LiftError. Operands are in Arm's order, destination first.

def _nothing(state, ops):
    del state, ops


def _vcmp(quiet):  # FPSCR's NZCV: less 1000, equal 0110, greater 0010, unordered 0011
    def handler(state, ops):
        a = state.d(ops[0])
        b = bv(0) if ops[1] in ("#0.0", "#0") else state.d(ops[1])
        unordered, less, equal = compare(state.path, a, b, quiet)
        state.put("fpscr.nzcv", core.data((less, equal, "(not %s)" % less, unordered)))
    return handler


def _vmrs(state, ops):  # vmrs APSR_nzcv, fpscr
    if ops != ["APSR_nzcv", "fpscr"]:
        raise LiftError("vmrs is modelled only as the copy of FPSCR's flags to the APSR")
    state.put("nzcv", core.data(state.value("fpscr.nzcv")))


BRANCH_ON = {  # b<cond> on (n, z, c, v)
    "eq": lambda n, z, c, v: z, "ne": lambda n, z, c, v: "(not %s)" % z,
    "cs": lambda n, z, c, v: c, "cc": lambda n, z, c, v: "(not %s)" % c,
    "mi": lambda n, z, c, v: n, "pl": lambda n, z, c, v: "(not %s)" % n,
    "vs": lambda n, z, c, v: v, "vc": lambda n, z, c, v: "(not %s)" % v,
    "hi": lambda n, z, c, v: "(and %s (not %s))" % (c, z),
    "ls": lambda n, z, c, v: "(or (not %s) %s)" % (c, z),
    "ge": lambda n, z, c, v: "(= %s %s)" % (n, v),
    "lt": lambda n, z, c, v: "(not (= %s %s))" % (n, v),
    "gt": lambda n, z, c, v: "(and (not %s) (= %s %s))" % (z, n, v),
    "le": lambda n, z, c, v: "(or %s (not (= %s %s)))" % (z, n, v),
}


def _bcond(condition):
    def handler(state, ops):
        state.branch(BRANCH_ON[condition](*state.value("nzcv")), int(ops[0], 16))
    return handler


def _vmov(state, ops):
    if is_d(ops[1]):
        state.set_d(ops[0], state.d(ops[1]))
    elif re.fullmatch(r"#\d+", ops[1]):  # GNU objdump's form: the 8-bit encoding
        state.set_d(ops[0], bv(vfp_immediate(int(ops[1][1:]))))
    else:
        raise LiftError("vmov.f64 is modelled between d registers and from an immediate")


def _vneg(state, ops):  # the sign bit flipped, NaNs included
    state.set_d(ops[0], flip(state.d(ops[1])))


def _arithmetic(op):
    def handler(state, ops):
        state.set_d(ops[0], arithmetic(state.ctx, state.path, op, state.d(ops[1]),
                                       state.d(ops[2]), state.ctx.rounding))
    return handler


def _vldr(state, ops):
    base, offset, _, writeback = state.address(ops[1])
    if writeback:
        raise LiftError("vldr with writeback")
    cell = state.load(base, offset, 8)
    # A double, or a d register's entry value kept in the frame.
    if cell[0] != "data" and not (cell[0] == "entry" and is_d(cell[1])):
        raise LiftError("a load of %s into %s" % (core.describe(cell), ops[0]))
    if not is_d(ops[0]):
        raise LiftError("a write to %s: only d registers are modelled" % ops[0])
    state.put(ops[0], cell)


def _vstr(state, ops):
    base, offset, _, writeback = state.address(ops[1])
    if writeback:
        raise LiftError("vstr with writeback")
    state.store(base, offset, 8, state.d_cell(ops[0]))


def _registers(text):
    names = [ALIASES.get(r.strip(), r.strip()) for r in text.strip("{}").split(",")]
    order = ["r%d" % n for n in range(13)] + ["sp", "lr", "pc"]
    if any(r not in order for r in names) or names != sorted(names, key=order.index):
        raise LiftError("the register list %s" % text)
    return names


def _push(state, ops):  # the lowest register at the lowest address
    names = _registers(",".join(ops))
    state.sp -= 4 * len(names)
    for i, reg in enumerate(names):
        state.store(("frame", state.sp), 4 * i, 4, state.gpr(reg))


def _d_list(ops):
    names = [o.strip("{} ") for o in ",".join(ops).split(",")]
    if not all(is_d(n) for n in names):
        raise LiftError("the register list %s" % ",".join(ops))
    return names


def _vpush(state, ops):  # d registers, the lowest at the lowest address
    names = _d_list(ops)
    state.sp -= 8 * len(names)
    for i, reg in enumerate(names):
        state.store(("frame", state.sp), 8 * i, 8, state.d_cell(reg))


def _vpop(state, ops):
    names = _d_list(ops)
    for i, reg in enumerate(names):
        _vldr(state, [reg, "[sp, #%d]" % (8 * i)])
    state.sp += 8 * len(names)


def _mov(state, ops):  # mov(.w) rD, #imm or rD, rM
    if ops[1].startswith("#") or re.fullmatch(r"-?\d+", ops[1]):
        state.set_gpr(ops[0], ("data", bv(int(ops[1].lstrip("#"), 0) & 0xFFFFFFFF)))
    else:
        state.set_gpr(ops[0], state.gpr(ops[1]))


def _add_sub(sign):  # rD = rN +- (#imm or rM holding a number), rN a frame or an address
    def handler(state, ops):
        ops = [ops[0]] + ops if len(ops) == 2 else ops
        base = state.gpr(ops[1])
        if sign > 0 and base[0] == "data" and len(ops) == 3 and ops[2] == "pc":
            # add rD, pc: a PC-relative address, the offset loaded from a
            # literal first (GCC's Thumb PIC), the same sum either way round.
            ops = [ops[0], ops[2], ops[1]]
            base = state.gpr(ops[1])
        if ops[2].startswith("#") or re.fullmatch(r"-?\d+", ops[2]):
            amount = int(ops[2].lstrip("#"), 0)
            if len(ops) > 3:  # Arm's rotated immediate: #imm, rotation
                rotation = int(ops[3].lstrip("#"), 0)
                amount = (amount >> rotation | amount << (32 - rotation)) & 0xFFFFFFFF
        else:
            cell = state.gpr(ops[2])
            m = re.fullmatch(r"#x([0-9a-f]{16})", cell[1]) if cell[0] == "data" else None
            if not m:
                raise LiftError("an add or subtract of %s, which holds no number" % ops[2])
            amount = int(m.group(1), 16)
        if base[0] not in ("frame", "address"):
            raise LiftError("only sp or an address plus a number is modelled")
        state.set_gpr(ops[0], (base[0], base[1] + sign * amount))
    return handler


def _str(state, ops):  # str(.w) rS, [rB, #imm]
    base, offset, _, writeback = state.address(ops[1])
    if writeback or len(ops) > 2:
        raise LiftError("str with writeback is not modelled")
    state.store(base, offset, 4, state.gpr(ops[0]))


def _ldr(state, ops):  # ldr(.w) rD, [rB, #imm]; ldr pc, [...] is _step's
    base, offset, reg, writeback = state.address(ops[1])
    cell = state.load(base, offset, 4)
    if writeback:
        state.set_gpr(reg, (base[0], base[1] + offset))
    state.set_gpr(ops[0], cell)


ARMHF = {
    "nop": _nothing, "vcmp.f64": _vcmp(quiet=True), "vcmpe.f64": _vcmp(quiet=False),
    "vmrs": _vmrs, "vmov.f64": _vmov, "vneg.f64": _vneg,
    "vdiv.f64": _arithmetic("div"), "vmul.f64": _arithmetic("mul"),
    "vadd.f64": _arithmetic("add"), "vsub.f64": _arithmetic("sub"),
    "vldr": _vldr, "vstr": _vstr, "vpush": _vpush, "vpop": _vpop, "push": _push,
    "mov": _mov, "mov.w": _mov,
    "add": _add_sub(+1), "add.w": _add_sub(+1), "sub": _add_sub(-1), "sub.w": _add_sub(-1),
    "str": _str, "str.w": _str, "ldr": _ldr, "ldr.w": _ldr,
    # b, b.w, blx, bx, pop and ldr pc end or redirect a path: _step has them.
}
ARMHF.update({"b" + c: _bcond(c) for c in CONDITIONS})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _jump(state, target, link, arm):
    """b/b.w/bl to TARGET in Thumb code, blx to Arm code: within the
    function a jump; elsewhere the PLT stub."""
    if link:
        state.set_gpr("lr", ("return", state.next_pc))
    if target in state.own:
        state.path.jumps += 1
    else:
        state.enter_stub(target, arm)
    return target


def _return(state, where, link):
    state.check_exit(where, link)
    state.path.result = state.d("d0")
    return "exit"


def _step(state, mnemonic, ops, where):
    mnemonic = mnemonic[:-2] if mnemonic.endswith(".n") else mnemonic
    state.arm = state.pc in state.arm_code
    if mnemonic == "bx" and ops == ["pc"]:  # a Thumb PLT entry's switch to its Arm stub
        if state.arm or state.pc in state.own:
            raise LiftError("bx pc is modelled only as a Thumb PLT entry's switch to Arm")
        return _jump(state, (state.pc + 4) & ~3, False, True)
    if mnemonic == "bx":
        return _return(state, where, state.gpr(ops[0]))
    if mnemonic == "vmsr":  # FPSCR is the caller's but for the comparison's flags
        raise LiftError("a write of FPSCR: its rounding mode and exception flags are the "
                        "caller's")
    if mnemonic == "pop":
        names = _registers(",".join(ops))
        cells = [state.load(("frame", state.sp), 4 * i, 4) for i in range(len(names))]
        state.sp += 4 * len(names)
        for reg, cell in zip(names, cells):
            if reg != "pc":
                state.set_gpr(reg, cell)
        EXERCISED.add("pop")
        return _return(state, where, cells[-1]) if names[-1] == "pc" else None
    if mnemonic == "ldr" and ops[0] == "pc":  # the PLT stub's jump through the slot
        base, offset, reg, writeback = state.address(ops[1])
        cell = state.load(base, offset, 4)
        if writeback:
            state.set_gpr(reg, core.unknown("written by the PLT stub"))
        return state.through_slot(cell, where)
    if mnemonic in ("b", "b.w", "bl", "blx"):
        return _jump(state, int(ops[0], 16), mnemonic in ("bl", "blx"), mnemonic == "blx")
    return modelled(ARMHF, EXERCISED, state, mnemonic, ops)


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the armhf file at PATH, as loaded:
    Thumb-2 code from its symbol's value less 1."""
    image, value, size = located(path, function)
    if not value & 1:
        raise LiftError("%s is Arm code: the lifter reads Thumb-2 functions" % function)
    entry = value & ~1
    gnu, llvm = decoded_stub(path, entry, size, GNU_OBJDUMP, THUMB[0], THUMB[1])
    code, arm_code = (dict(gnu), dict(llvm)), set()

    def enter_stub(target, arm):
        if target not in code[0]:
            # A Thumb entry is its bx pc alone; an Arm stub is three words.
            options = ARM if arm else THUMB
            stub_gnu, stub_llvm = decoded_stub(path, target, PLT_STUB if arm else 2,
                                               GNU_OBJDUMP, options[0], options[1])
            code[0].update(stub_gnu)
            code[1].update(stub_llvm)
            if arm:
                arm_code.update(stub_gnu)

    state = State(ctx, image, x, mu)
    state.own, state.enter_stub, state.arm_code, state.arm = set(gnu), enter_stub, arm_code, False

    def fetch(pc, where):
        state_pc[0] = pc
        return instruction(code[0], code[1], pc, where, normal, split)
    state_pc = [None]

    def step(s, mnemonic, ops, where):
        s.pc = state_pc[0]
        return _step(s, mnemonic, ops, where)
    return walk(state, entry, fetch, step, function)
