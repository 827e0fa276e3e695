# SPDX-License-Identifier: MIT
"""The rules of the proof that hold on every instruction set, written once.

A lifter (<isa>/lift.py) says what each of its instructions means; what a
caller may rely on across a call of the library, and what the library may
rely on across its own call of libm, is not the lifter's to say: it is
the ABI's, and this file applies it, from a small declarative ABI that
each lifter supplies. What a new ISA supplies:

- ABI(...), below: its registers (general, FP/vector, flag) split into the
  ones a call may change (caller_saved) and the ones it keeps
  (callee_saved: FP ones included, e.g. arm64's d8-d15, whose low 64 bits
  are what AAPCS64 keeps), its stack pointer, link register and frame
  pointer, the red zone below sp, how sp is aligned at a call, the areas
  of the caller's frame the callee may write (entry_areas) and of its own
  frame a call gives away (call_areas), the stack-clash probe, and the
  mnemonics that have a delay slot.
- a State class derived from State here, whose __init__ calls
  State.__init__(self, ctx, image, abi) and then places x and mu where
  the ABI passes them (a register's cell, or a cell of the caller's
  frame through initial_stack), and whose instruction handlers read and
  write registers only through get/put/value (or the regs dict with
  cells) and the stack only through load/store (store_at/load_at for an
  offset already known).
- its table of instruction meanings; a call of libm goes through
  State.call_libm, a return through State.check_exit, a conditional
  branch through MachineState.branch; the walk (lifting.walk, given
  delay_slots=abi.delay_slots) runs the delay slots.

Registers hold cells, tuples whose first word is their kind:

    ("entry", REG)        what REG held at entry (the caller's value)
    ("unknown", WHY)      nothing the lifter knows: a read refuses, naming WHY
    ("data", TERM)        a value: an SMT-LIB term (an ISA may make TERM a
                          tuple of terms for a vector register)
    ("frame", OFFSET)     the address OFFSET bytes from sp at entry
    ("address", ADDRESS)  an address in the loaded image
    ("function", NAME)    a GOT slot's function
    ("return address",)   x86's return address, in its slot
    ("signed return address", SP, CELL)
                          CELL signed with the stack pointer SP as its
                          modifier (arm64's paciasp): a pointer that only
                          an authentication with the same SP gives back

and an ISA may add kinds of its own (i386's x87 stack, PowerPC's CR
fields stay where they were), but what a call changes and what an exit
checks are these rules only.

The stack is addressed in bytes, as offsets from sp at entry (the
caller's frame above 0): a dict {offset: (size, cell)}. A store replaces
every byte it covers and drops each stored cell it overlaps in part (its
other bytes are no longer known as that cell); a load must be of exactly a
stored cell, and refuses bytes the lifter does not know (never stored,
partly overwritten, dropped at a call). Who owns which stack byte:

- the function's own frame: from its current sp up to its sp at entry,
  and the red zone below sp where the ABI has one;
- the areas of the caller's frame the ABI gives the callee (entry_areas:
  i386's argument words, ppc64el's LR save doubleword and CR word, s390x's
  register save area, the o32 argument area);
- the stack-clash probe below sp (probe): a store there is allowed and
  never read back;
- every other byte (x86's return address, the rest of the caller's frame,
  the stack below the red zone): a store there refuses.

What lies below the red zone is no one's: when sp moves up, what was
stored below its new red zone is unknown (a signal handler may write it),
as is what lies below sp after a call.
"""

import re

from loaded import LoadError
from lifting import LIBM, LiftError, MachineState, Path, bv, libm

# The term mu's argument register holds at entry, resolved on each read
# (State.resolve): the path's reading of mu is then known.
MU = "MU"


def entry(reg):
    return ("entry", reg)


def unknown(why):
    return ("unknown", why)


def data(term):
    return ("data", term)


class ABI:
    """An ISA's calling convention as data. Registers are named as the
    ISA's decoders print them (after its normal form).

    name           the ISA (loaded.MACHINES' name)
    sp             the stack pointer's name (it is State.sp, an offset)
    arguments      where x and mu arrive: register names, or ("stack",
                   offset) for a word of the caller's frame (i386)
    result         where the result leaves (a register, or "st(0)")
    caller_saved   every register a call may change: general, FP/vector,
                   the flags or condition codes, the link register; at
                   a call each becomes unknown ("clobbered by exp")
    callee_saved   every register a call keeps, FP ones included, and the
                   frame pointer: each holds its entry cell at every exit
    link           the register a return goes through (None on x86,
                   whose return address is in return_slot)
    frame_pointer  the frame pointer (also among callee_saved)
    return_slot    (offset, size) of the return address in the caller's
                   frame, x86's; None elsewhere
    red_zone       bytes below sp the function may use (x86-64 128,
                   ppc64el 288, 0 elsewhere)
    alignment      sp at a call is a multiple of this
    entry_sp       sp at entry, modulo alignment (x86-64 8 and i386 12:
                   the call pushed the return address; 0 elsewhere)
    entry_areas    (offset, size) from sp at entry: bytes of the caller's
                   frame the callee may write (i386's argument words,
                   ppc64el's LR save doubleword (16, 8) and CR word (8, 4),
                   s390x's register save area (0, 160), o32's (0, 16))
    call_areas     (offset, size) from sp at a call: the areas of the
                   function's own frame a call gives its callee (the
                   same areas, seen from the calling frame); a call
                   needs them inside the function's frame, and after it
                   they are unknown
    probe          (low, high) from the current sp: bytes a stack-clash
                   probe may write and no one reads back (armhf's and
                   mips64el's word just below sp); None where there is
                   none
    delay_slots    the mnemonics whose next instruction runs before
                   they take effect (MIPS's branches and jumps)
    aligned_stores whether a store must be aligned to its size from sp at
                   entry (MIPS, where an unaligned store traps, and the
                   kernel's emulation of it is not modelled)
    """

    def __init__(self, name, sp, arguments, result, caller_saved, callee_saved, link=None,
                 frame_pointer=None, return_slot=None, red_zone=0, alignment=16, entry_sp=0,
                 entry_areas=(), call_areas=(), probe=None, delay_slots=(),
                 aligned_stores=False):
        self.name, self.sp, self.arguments, self.result = name, sp, tuple(arguments), result
        self.caller_saved, self.callee_saved = tuple(caller_saved), tuple(callee_saved)
        if frame_pointer is not None and frame_pointer not in self.callee_saved:
            self.callee_saved += (frame_pointer,)
        both = set(self.caller_saved) & set(self.callee_saved)
        if both:
            raise ValueError("%s: %s both caller- and callee-saved" % (name, sorted(both)))
        self.link, self.frame_pointer, self.return_slot = link, frame_pointer, return_slot
        self.red_zone, self.alignment, self.entry_sp = red_zone, alignment, entry_sp
        self.entry_areas, self.call_areas = tuple(entry_areas), tuple(call_areas)
        self.probe, self.delay_slots = probe, frozenset(delay_slots)
        self.aligned_stores = aligned_stores


def overlaps(a, a_size, b, b_size):
    return a < b + b_size and b < a + a_size


class State(MachineState):
    """The machine while one path is lifted, as every ISA keeps it: the
    register file (regs: {name: cell}), the stack pointer as an offset
    from its value at entry (sp), the stack ({offset: (size, cell)}), and
    the path so far. An ISA's state derives from this one; COPIED names
    what a fork copies (an ISA adds its own containers)."""

    COPIED = ("regs", "stack")
    # The registers that hold doubles (a regular expression of their names;
    # None: any register), the general registers an instruction may name
    # besides sp (None: every one the ABI names), and the register that
    # reads as 0 and drops what is written to it (None where there is none).
    DOUBLES = None
    GENERAL = None
    ZERO = None

    def __init__(self, ctx, image, abi, initial_stack=(), mu=None):
        """The state at entry: every register the ABI names holds its entry
        cell; the caller's frame holds INITIAL_STACK ((offset, size, cell)
        each: the return address, stack arguments). MU is mu's term, which
        the ISA's argument register holds as MU (resolve)."""
        self.ctx, self.image, self.abi, self.mu = ctx, image, abi, mu
        names = abi.caller_saved + abi.callee_saved + ((abi.link,) if abi.link else ())
        self.regs = {r: entry(r) for r in names}
        self.stack = {}
        self.sp = 0
        for offset, size, cell in initial_stack:
            self.stack[offset] = (size, cell)
        self.path = Path()
        self.next_pc = None
        self.forks = []  # (state, address) for the taken side of each branch

    # ------------------------------------------------------------ registers

    def get(self, reg):
        """REG's cell; a register the lifter knows nothing of refuses."""
        cell = self.regs.get(reg)
        if cell is None:
            raise LiftError("a read of %s, which holds nothing the lifter knows" % reg)
        if cell[0] == "unknown":
            raise LiftError("a read of %s, which holds nothing the lifter knows: %s"
                            % (reg, cell[1]))
        return cell

    def value(self, reg):
        """The term REG holds: a value the function computed or was given."""
        cell = self.get(reg)
        if cell[0] != "data":
            raise LiftError("a read of %s as a value, where it holds %s" % (reg, describe(cell)))
        return cell[1]

    def put(self, reg, cell):
        self.regs[reg] = cell

    def resolve(self, term):
        """A stored term, mu's where it is MU, the term mu arrives as: a read
        of it is the path's read of mu (whose result the controls then
        cannot take for the formula's)."""
        if term == MU:
            self.path.reads_mu = True
            return self.mu
        return term

    def double(self, reg):
        """The double REG holds (one of DOUBLES)."""
        if self.DOUBLES is not None and not re.fullmatch(self.DOUBLES, reg):
            raise LiftError("a read of %s as a double" % reg)
        return self.resolve(self.value(reg))

    def set_double(self, reg, term):
        """REG (one of DOUBLES) set to the double TERM."""
        if self.DOUBLES is not None and not re.fullmatch(self.DOUBLES, reg):
            raise LiftError("a write of a double to %s" % reg)
        self.put(reg, data(term))

    def number(self, n):
        """The term a general register holds for the number N."""
        return bv(n)

    def general(self):
        return self.GENERAL if self.GENERAL is not None else \
            self.abi.caller_saved + self.abi.callee_saved + ((self.abi.link,) if self.abi.link
                                                              else ())

    def gpr(self, reg):
        """REG's cell as a general-register operand: ZERO's 0, sp's frame
        address, or the cell of one of GENERAL."""
        if reg == self.ZERO:
            return data(self.number(0))
        if reg == self.abi.sp:
            return ("frame", self.sp)
        if reg not in self.general():
            raise LiftError("a read of %s" % reg)
        return self.get(reg)

    def set_gpr(self, reg, cell):
        """REG written with CELL as a general-register operand: a write to
        ZERO dropped, sp only to a frame address."""
        if reg == self.ZERO:
            return
        if reg == self.abi.sp:
            self.set_sp(cell)
        elif reg in self.general():
            self.put(reg, cell)
        else:
            raise LiftError("a write to %s" % reg)

    def operand(self, reg):
        """REG's cell as an instruction reads it: the stack pointer's is its
        frame address."""
        return ("frame", self.sp) if reg == self.abi.sp else self.get(reg)

    def set_operand(self, reg, cell):
        """REG set to CELL as an instruction writes it: the stack pointer
        only to a frame address, and only registers the ABI names."""
        if reg == self.abi.sp:
            self.set_sp(cell)
        elif reg in self.regs:
            self.put(reg, cell)
        else:
            raise LiftError("a write to %s, which the lifter does not model" % reg)

    # ------------------------------------------------------------ stack

    @property
    def sp(self):
        """The stack pointer, as an offset from its value at entry."""
        return self._sp

    @sp.setter
    def sp(self, offset):
        """Moving sp up gives the bytes below the new red zone away (a
        signal handler may write them): what was stored there is unknown."""
        self._sp = offset
        low = offset - self.abi.red_zone
        for k in [k for k in self.stack if k < low]:
            del self.stack[k]

    def owner(self, offset, size):
        """None if the function may write the SIZE bytes at OFFSET (from sp
        at entry), "probe" if they are the stack-clash probe's, else the
        first byte it may not write."""
        abi = self.abi
        low = self.sp - abi.red_zone
        probe = abi.probe and (self.sp + abi.probe[0], self.sp + abi.probe[1])
        in_probe = probe and probe[0] <= offset and offset + size <= probe[1] and \
            offset + size <= low
        for byte in range(offset, offset + size):
            if low <= byte < 0 or any(a <= byte < a + s for a, s in abi.entry_areas):
                continue
            return "probe" if in_probe else byte
        return None

    def store_at(self, offset, size, cell):
        """A store of CELL to the SIZE bytes at OFFSET from sp at entry."""
        if self.abi.aligned_stores and (self.abi.entry_sp + offset) % size:
            raise LiftError("a store of %d bytes at %+d from %s at entry, not aligned to its "
                            "size" % (size, offset, self.abi.sp))
        owner = self.owner(offset, size)
        if owner == "probe":
            cell = unknown("the stack-clash probe's, which is never read back")
        elif owner is not None:
            raise LiftError("a store of %d bytes at %+d from %s at entry: the byte at %+d is "
                            "outside the function's frame and the areas the ABI gives it"
                            % (size, offset, self.abi.sp, owner))
        self.forget(offset, offset + size)
        self.stack[offset] = (size, cell)

    def load_at(self, offset, size):
        """The cell stored at exactly the SIZE bytes at OFFSET."""
        stored = self.stack.get(offset)
        if stored is not None and stored[0] == size and stored[1][0] != "unknown":
            return stored[1]
        if stored is not None and stored[0] == size:
            why = stored[1][1]
        elif any(overlaps(k, s, offset, size) for k, (s, _) in self.stack.items()):
            why = "they are not one cell the function stored"
        else:
            why = "nothing the function stored is there"
        raise LiftError("a load of %d bytes from the stack at %+d, which the lifter does not "
                        "know: %s" % (size, offset, why))

    def store(self, base, offset, size, cell):
        """A store through BASE's cell (a frame address) plus OFFSET."""
        if base[0] != "frame":
            raise LiftError("a store through %s: the functions may write their own stack only"
                            % describe(base))
        self.store_at(base[1] + offset, size, cell)

    def load(self, base, offset, size):
        """A load through a frame address: load_at. An ISA reads constants
        and GOT slots (BASE an address) itself."""
        if base[0] != "frame":
            raise LiftError("a load through %s, not a stack address" % describe(base))
        return self.load_at(base[1] + offset, size)

    def load_doubleword(self, base, offset):
        """The 8 bytes at BASE + OFFSET as the loaded file gives them: a
        stack cell (load), the function a GOT slot holds (Image.slot_symbol:
        a slot that one relocation of exp or expm1 writes), or a constant
        (Image.constant: read-only bytes that no relocation writes), in the
        image's byte order. Anything else refuses."""
        if base[0] == "frame":
            return self.load(base, offset, 8)
        if base[0] != "address":
            raise LiftError("a load through %s, which is no address the lifter knows"
                            % describe(base))
        where = base[1] + offset
        try:
            return ("function", self.image.slot_symbol(where))
        except LoadError:
            pass
        try:
            raw = self.image.constant(where, 8)
        except LoadError as e:
            raise LiftError(str(e)) from e
        return data(bv(int.from_bytes(raw, "little" if self.image.endian == "<" else "big")))

    def displaced(self, operand):
        """(base cell, displacement) of a D(B) operand: a displacement and a
        base register, as the decoders of ppc64el, riscv64 and s390x print
        it (an index register is not modelled)."""
        m = re.fullmatch(r"(-?(?:0x)?[0-9a-f]+)?\((%?\w+)\)", operand)
        if not m:
            raise LiftError("the operand %s" % operand)
        return self.gpr(m.group(2)), int(m.group(1) or "0", 0)

    def load8(self, operand):
        """The 8 bytes at the D(B) OPERAND, as load_doubleword loads them."""
        return self.load_doubleword(*self.displaced(operand))

    def store8(self, operand, cell):
        """CELL stored to the 8 bytes at the D(B) OPERAND."""
        base, offset = self.displaced(operand)
        self.store(base, offset, 8, cell)

    def forget(self, low, high):
        """Drops every stored cell with a byte in [LOW, HIGH)."""
        for k in [k for k, (s, _) in self.stack.items() if overlaps(k, s, low, high - low)]:
            del self.stack[k]

    def set_sp(self, cell):
        if cell[0] != "frame":
            raise LiftError("%s set from %s, not a stack address" % (self.abi.sp, describe(cell)))
        self.sp = cell[1]

    # ------------------------------------------------------------ calls and exits

    def call_libm(self, name, argument, tail):
        """A call of NAME (exp or expm1) with the double ARGUMENT; TAIL if it
        is the function's last act (a jump: then check_exit follows). Gives
        the term of libm's result, which the ISA puts where it arrives.
        After a call every register not callee-saved is unknown, and so are
        the stack below the call's sp and the areas it gives away."""
        if name not in LIBM:
            raise LiftError("a call of %s: the functions may call only exp and expm1" % name)
        if self.path.call is not None:
            raise LiftError("a second call of libm on one path")
        self.path.call = (name, argument, libm(name, argument))
        if not tail:
            self.called(name)
        return self.path.call[2]

    def called(self, name):
        """What a call of NAME (from a point that goes on after it) needs
        and changes: sp aligned, the areas it gives away inside the
        function's frame; then every register not callee-saved unknown, and
        the stack below sp and those areas. A call of libm, or of a routine
        an ISA assumes (armel's __aeabi_ddiv)."""
        abi = self.abi
        if (abi.entry_sp + self.sp) % abi.alignment:
            raise LiftError("a call with %s at %+d from its value at entry: the ABI wants it "
                            "%d-byte aligned" % (abi.sp, self.sp, abi.alignment))
        for offset, size in abi.call_areas:
            if offset < 0 or self.sp + offset + size > 0:
                raise LiftError("a call with %s at %+d: the %d bytes at %+d from it that the "
                                "callee may write are not in the function's frame"
                                % (abi.sp, self.sp, size, offset))
        why = unknown("clobbered by %s" % name)
        for reg in set(self.regs) | set(abi.caller_saved):
            if reg not in abi.callee_saved:
                self.regs[reg] = why
        for k in [k for k in self.stack if k < self.sp]:  # the callee's frame
            del self.stack[k]
        for offset, size in abi.call_areas:
            self.forget(self.sp + offset, self.sp + offset + size)

    def check_exit(self, where, target=None):
        """What the caller relies on at a return at WHERE: sp as at entry,
        the return (TARGET, the cell a link-register ISA returns through,
        or x86's return address slot) to the caller, and every callee-saved
        register, the frame pointer included, holding its entry value."""
        abi = self.abi
        if self.sp != 0:
            raise LiftError("%s is %+d bytes off at %s" % (abi.sp, self.sp, where))
        if abi.return_slot is not None:
            offset, size = abi.return_slot
            if self.stack.get(offset) != (size, ("return address",)):
                raise LiftError("the return address is overwritten at %s" % where)
        if abi.link is not None and target != entry(abi.link):
            raise LiftError("the return at %s is not to the caller (it goes to %s)"
                            % (where, describe(target) if target else "nowhere known"))
        for reg in abi.callee_saved:
            if self.regs.get(reg) != entry(reg):
                raise LiftError("%s, which the caller keeps, is changed at %s (it holds %s)"
                                % (reg, where, describe(self.regs.get(reg))))


def describe(cell):
    """A cell as a refusal names it."""
    if cell is None:
        return "nothing the lifter knows"
    kind = cell[0]
    if kind == "entry":
        return "the caller's %s" % cell[1]
    if kind == "unknown":
        return "nothing the lifter knows (%s)" % cell[1]
    if kind == "frame":
        return "a stack address (%+d from sp at entry)" % cell[1]
    if kind == "address":
        return "the address 0x%x" % cell[1]
    if kind == "function":
        return "the function %s" % cell[1]
    if kind == "data":
        return "a value"
    if kind == "signed return address":  # arm64's paciasp: (kind, sp at signing, what it signed)
        return "%s signed with sp at %+d" % (describe(cell[2]), cell[1])
    return " ".join(str(c) for c in cell)
