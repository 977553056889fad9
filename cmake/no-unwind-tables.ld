/* Added to the linker's own script for the 32-bit program: the unwind tables that the static
   runtime's objects bring with them are dropped. Nothing reads them: the program throws nothing
   and links no unwinder, and 32-bit Windows finds its handlers through the chain on the stack.
   crtbegin.o and crtend.o keep theirs: they hold the start of the section and its closing zero,
   so the section stays a well-formed table for the runtime's start-up to register. */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE (*crtbegin.o *crtend.o) *(.eh_frame) }
}
INSERT BEFORE .eh_frame;
