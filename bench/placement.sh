# Sourced by bench/run and bench/cli.
#
# on CORE COMMAND...: runs COMMAND (exec, so $! of `on ... &` is its pid) on
# that core alone where there are cores enough to give each program and
# sensor of a measurement one, else wherever the kernel likes; an empty CORE
# leaves it to the kernel too. The programs measured side by side and their
# sensors all keep an exact 50 ms cadence, and two whose wakes fall together
# on one core cost each other a third more CPU a poll, by chance of their
# start.
if [ "$(nproc)" -ge 12 ] && command -v taskset >/dev/null; then
  on() { local core=$1; shift; if [ -n "$core" ]; then exec taskset -c "$core" "$@"; else exec "$@"; fi; }
  placement="each program and its sensor on cores of their own"
else
  on() { shift; exec "$@"; }
  placement="programs placed by the kernel (fewer than 12 cores)"
fi
