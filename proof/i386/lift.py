# SPDX-License-Identifier: MIT
"""i386 (32-bit x86 with SSE2 arithmetic): the meaning of each instruction
the lifter models (I386), the machine state it keeps, and the lift of one
function. The SSE2 instructions mean what x86-64's table says (their
entries are x86_64/lift.py's own); what differs is the state around them.

The ABI (System V i386): x and mu arrive on the stack, at 4 and 12 above
the return address; the result leaves in the x87 register st(0), with the
x87 stack otherwise empty, as it must be at a call. libm's result arrives
the same way, with up to 64 significant bits; storing it to a double
(fstpl) rounds it to binary64 in the x87 control word's rounding mode.
The proof takes that store as what libm's double is (the header's
assumptions, the suite and machine.c all see exp's result so), and
assumes the x87 control word rounds in the C mode, as fesetround sets both
it and MXCSR; a function that returned libm's st(0) without that store
would hand its excess precision on, and the lift refuses it. The address
of the GOT comes from a call of a PC thunk (mov (%esp),%reg; ret), whose
two instructions are read as loaded. eax, ecx and edx are the caller's to
lose; ebx, esi, edi, ebp and esp are kept. test_prove.py runs cases.S,
beside this file, through the cross root's loader (this machine runs
i386 code), with every entry of I386 exercised.
"""

import re
import struct

from lifting import (LIBM, ONE, LiftError, LoadError, MachineState, Path, bv, decoded,
                     decoded_stub, instruction, isa, libm, walk)

X86_64 = isa("x86-64")
NAME = "i386"
TARGET = "i386"  # its row of cmake/toolchains/targets.txt: how its code runs here
GNU_OBJDUMP = "objdump"
LLVM_OPTIONS = ()
FALLS_THROUGH = True

# machine.c and replay.c pass doubles with SSE2 moves: x87 loads would
# quiet a signaling NaN on its way to the library.
MACHINE_FLAGS = ("-msse2", "-mfpmath=sse")
CALLER_SAVED = ("%eax", "%ecx", "%edx")
CALLEE_SAVED = ("%ebx", "%esi", "%edi", "%ebp")


def normal(text):
    """x86-64's normal form, and llvm-objdump's l suffix on the 32-bit
    general-register forms (calll, addl) dropped."""
    mnemonic, operands = X86_64.normal(text)
    if mnemonic.endswith("l") and mnemonic[:-1] in ("push", "pop", "call", "ret", "jmp", "mov",
                                                    "add", "sub", "lea") and \
            not any(re.search(r"%[xy]mm", o) for o in operands):
        mnemonic = mnemonic[:-1]
    return mnemonic, operands


class State(MachineState):
    """The machine while one path is lifted: xmm registers (two 64-bit
    halves), the general registers as cells (a register's value at entry,
    an address in the image, or a stack address), the stack as cells of 4
    or 8 bytes (the arguments above the return address), the x87 stack, the
    status flags, and %esp as an offset from its value at entry."""

    COPIED = ("regs", "gprs", "stack", "sizes", "x87")

    def __init__(self, ctx, image, x, mu):
        self.ctx, self.image, self.mu = ctx, image, mu
        self.regs = {}
        self.gprs = {r: ("entry", r) for r in CALLER_SAVED + CALLEE_SAVED}
        self.cf = self.zf = self.pf = None
        self.flags_from = "nothing (no comparison yet)"
        self.rsp = 0  # %esp, named as x86-64's handlers name it
        self.stack = {0: ("return address",), 4: ("data", x), 12: ("data", "MU")}
        self.sizes = {0: 4}  # of each cell but the 8-byte ones
        self.x87 = []  # st(0) last: ("double", bits) or ("libm", call)
        self.path = Path()
        self.next_pc = None
        self.forks = []

    def flags_unknown(self, what):
        self.cf = self.zf = self.pf = None
        self.flags_from = what

    def xmm(self, reg):
        if reg not in self.regs:
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        return self.regs[reg]

    def upper(self, reg):
        return self.regs[reg][1] if reg in self.regs else self.ctx.fresh("upper")

    def set_xmm(self, reg, value):
        if not X86_64.is_xmm(reg):
            raise LiftError("a write to %s" % reg)
        self.regs[reg] = value

    def memory(self, operand):
        """("image", address) or ("stack", offset from %esp at entry)."""
        m = re.fullmatch(r"(-?0x[0-9a-f]+|-?\d+)?\((%e[a-z]{2})\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        displacement, base = int(m.group(1) or "0", 0), m.group(2)
        if base == "%esp":
            return "stack", self.rsp + displacement
        cell = self.gprs.get(base, ("none",))
        if cell[0] == "address":
            return "image", cell[1] + displacement
        if cell[0] == "frame":
            return "stack", cell[1] + displacement
        raise LiftError("an address from %s, which holds no address the lifter knows" % base)

    def _value(self, term):
        return self.mu if term == "MU" else term

    def read(self, operand, size):
        """SIZE bytes (8 or 16) of an xmm register or of memory, as words."""
        if X86_64.is_xmm(operand):
            return self.xmm(operand)[:size // 8]
        kind, where = self.memory(operand)
        if kind == "image":
            try:
                raw = self.image.constant(where, size)
            except LoadError as e:
                raise LiftError(str(e)) from e
            return [bv(struct.unpack_from("<Q", raw, i)[0]) for i in range(0, size, 8)]
        cells = [self.stack.get(where + i) for i in range(0, size, 8)]
        if any(c is None or c[0] != "data" for c in cells):
            raise LiftError("a load of %d bytes from the stack at %+d, which holds no value "
                            "the function stored" % (size, where))
        return [self._value(c[1]) for c in cells]

    def store_cell(self, where, cell, size=8):
        kind, offset = where if isinstance(where, tuple) else self.memory(where)
        if kind != "stack":
            raise LiftError("a store to %s: the functions may write their own stack only"
                            % (where,))
        # Its own frame, or its arguments, which the callee owns (a tail
        # call passes its own there).
        if not (self.rsp <= offset and offset + size <= 0 or 4 <= offset and offset + size <= 20):
            raise LiftError("a store at %+d from the return address, outside the function's "
                            "frame and arguments" % offset)
        for k in list(self.stack):  # what the store overlaps is gone
            if k < offset + size and offset < k + self.sizes.get(k, 8):
                del self.stack[k]
                self.sizes.pop(k, None)
        self.stack[offset] = cell
        self.sizes[offset] = size

    def store(self, operand, term):
        self.store_cell(operand, ("data", term))

    def call(self, target, tail=False):
        """A call of libm through its GOT slot, or of a PC thunk; a tail
        call (jmp) passes its argument where its own x was."""
        m = re.fullmatch(r"\*(-?0x[0-9a-f]+)?\((%e[a-z]{2})\)", target)
        if not m:
            self.thunk(int(target.split()[0], 16))
            return
        kind, slot = self.memory("%s(%s)" % (m.group(1) or "0", m.group(2)))
        if kind != "image":
            raise LiftError("a call through the stack")
        try:
            name = self.image.slot_symbol(slot)
        except LoadError as e:
            raise LiftError(str(e)) from e
        if name not in LIBM:
            raise LiftError("a call of %s: the functions may call only exp and expm1" % name)
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        if self.rsp % 16 != (0 if tail else 4):
            raise LiftError("a call with %%esp at %+d from the return address: the ABI wants "
                            "it 16-byte aligned" % self.rsp)
        if self.x87:
            raise LiftError("a call with the x87 stack not empty")
        argument = self.read("0x4(%esp)" if tail else "(%esp)", 8)[0]
        self.path.call = (name, argument, libm(name, argument))
        if tail:
            self.x87 = [("libm", self.path.call)]
            return
        # The callee may change every xmm register, eax, ecx and edx, the
        # flags and the stack below %esp; it returns its result in st(0).
        self.regs = {}
        for reg in CALLER_SAVED:
            self.gprs[reg] = ("clobbered by %s" % name,)
        self.stack = {k: v for k, v in self.stack.items() if k >= self.rsp}
        self.flags_unknown("the call of %s" % name)
        self.x87 = [("libm", self.path.call)]

    def thunk(self, address):
        """call __x86.get_pc_thunk.REG: REG = the return address, read from
        the thunk's own two instructions as loaded."""
        gnu, llvm = decoded_stub(self.image.path, address, 4, GNU_OBJDUMP, LLVM_OPTIONS)
        mnemonic, ops, after = instruction(gnu, llvm, address, "the thunk at 0x%x" % address,
                                           normal)
        last = instruction(gnu, llvm, after, "the thunk at 0x%x" % after, normal)
        if mnemonic != "mov" or ops[0] != "(%esp)" or ops[1] not in CALLER_SAVED + CALLEE_SAVED \
                or last[0] != "ret":
            raise LiftError("a call of 0x%x, which is not a PC thunk" % address)
        self.gprs[ops[1]] = ("address", self.next_pc)

    def check_exit(self, where):
        if self.rsp != 0:
            raise LiftError("the stack is %+d bytes off at %s" % (self.rsp, where))
        if self.stack.get(0) != ("return address",):
            raise LiftError("the return address is overwritten at %s" % where)
        for reg in CALLEE_SAVED:
            if self.gprs[reg] != ("entry", reg):
                raise LiftError("%s, which the caller keeps, is changed at %s" % (reg, where))
        if len(self.x87) != 1:
            raise LiftError("a return with %d values on the x87 stack, not 1" % len(self.x87))
        if self.x87[0][0] != "double":
            raise LiftError("a return of libm's st(0) as it came, with its excess precision: "
                            "it must be stored to a double first")
        return self.x87[0][1]


# The instructions the lifter models, under the rule x86_64/lift.py states.
# Operands are in AT&T order, source first.

def _integer(sign):  # add/sub $imm to %esp or to an address; the flags they write unknown
    def handler(state, ops):
        if not ops[0].startswith("$"):
            raise LiftError("only an immediate is modelled")
        amount = sign * int(ops[0][1:], 0)
        if ops[1] == "%esp":
            state.rsp += amount
        elif state.gprs.get(ops[1], ("",))[0] == "address":
            state.gprs[ops[1]] = ("address", state.gprs[ops[1]][1] + amount)
        else:
            raise LiftError("only $imm to %esp or to an address is modelled")
        state.flags_unknown("an integer %s" % ("add" if sign > 0 else "sub"))
    return handler


def _push(state, ops):
    if ops[0] not in state.gprs:
        raise LiftError("only a push of a general register is modelled")
    state.rsp -= 4
    state.store_cell(("stack", state.rsp), state.gprs[ops[0]], 4)


def _pop(state, ops):
    cell = state.stack.get(state.rsp)
    if ops[0] not in state.gprs or cell is None or cell[0] == "data":
        raise LiftError("only a pop of a pushed general register is modelled")
    state.gprs[ops[0]] = cell
    state.rsp += 4


def _move128(state, ops):  # movapd/movaps: 16 bytes between registers and the stack
    if X86_64.is_xmm(ops[1]):
        state.set_xmm(ops[1], tuple(state.read(ops[0], 16)))
        return
    lo, hi = state.xmm(ops[0])
    kind, where = state.memory(ops[1])
    if kind != "stack":
        raise LiftError("a 16-byte store outside the stack")
    state.store_cell(("stack", where), ("data", lo))
    state.store_cell(("stack", where + 8), ("data", hi))


def _fload(kind):
    def handler(state, ops):
        if kind == "memory":
            state.x87.append(("double", state.read(ops[0], 8)[0]))
        else:
            state.x87.append(("double", bv({"zero": 0, "one": ONE}[kind])))
    return handler


def _fstpl(state, ops):
    """The top of the x87 stack stored as a double, and popped: a double
    loaded there exactly as it was; libm's st(0) rounded to binary64 in the
    x87 mode, which is what the assumptions call libm's result."""
    if not state.x87:
        raise LiftError("a store from an empty x87 stack")
    kind, value = state.x87.pop()
    state.store(ops[0], value if kind == "double" else value[2])


I386 = {name: X86_64.X86[name] for name in (
    "nop", "xchg", "pxor", "xorpd", "andpd", "movq", "movsd", "ucomisd", "comisd", "divsd",
    "mulsd", "addsd", "subsd", "ja", "jae", "jb", "jbe", "je", "jne", "jp", "jnp")}
I386.update({"endbr32": X86_64.X86["endbr64"], "movapd": _move128, "movaps": _move128,
             "sub": _integer(-1), "add": _integer(+1), "push": _push, "pop": _pop,
             "fldl": _fload("memory"), "fldz": _fload("zero"), "fld1": _fload("one"),
             "fstpl": _fstpl})
EXERCISED = set()  # the entries some lift has run: test_prove.py's coverage


def _step(state, mnemonic, ops, where):
    if mnemonic == "ret":
        state.path.result = state.check_exit(where)
        return "exit"
    if mnemonic == "jmp":
        if ops[0].startswith("*"):  # a tail call: libm's st(0) goes to the caller as it is
            state.call(ops[0], tail=True)
            state.path.result = state.check_exit(where)
            return "exit"
        state.path.jumps += 1
        return int(ops[0].split()[0], 16)
    if mnemonic == "call":
        state.call(ops[0])
    elif mnemonic in I386:
        I386[mnemonic](state, ops)
        EXERCISED.add(mnemonic)
    else:
        raise LiftError("the lifter does not model it")
    return None


def lift(ctx, path, function, x, mu):
    """Every path through FUNCTION of the i386 file at PATH, as loaded."""
    image, entry, gnu, llvm = decoded(path, function, GNU_OBJDUMP, LLVM_OPTIONS)
    paths = walk(State(ctx, image, x, mu), entry,
                 lambda pc, where: instruction(gnu, llvm, pc, where, normal), _step, function)
    # mu arrives in memory, and the compilers load it before the sign test;
    # a path reads mu where its operations, its call or its result depend
    # on it.
    for p in paths:
        terms = " ".join(p.invalid + p.divide_by_zero + [p.result] + list(p.call or ()))
        p.reads_mu = re.search(r"(?<![\w])%s(?![\w])" % re.escape(mu), terms) is not None
    return paths
