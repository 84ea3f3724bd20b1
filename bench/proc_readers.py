"""What /proc says about a running process: processor time, thread
switches, peak memory. Linux only; every reader takes the process id."""

import os

CLK_TCK = os.sysconf("SC_CLK_TCK")


def _threads(pid):
    return os.listdir(f"/proc/{pid}/task")


def cpu_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()  # fields[0] is field 3, the state
    return int(fields[11]) + int(fields[12])


def cpu_ns(pid):
    """Time on a processor of the live threads, in nanoseconds (schedstat)."""
    total = 0
    for tid in _threads(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass  # the thread has just ended
    return total


def switches(pid):
    """Voluntary and involuntary context switches of the live threads, by thread id."""
    out = {}
    for tid in _threads(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            out[tid] = (int(fields["voluntary_ctxt_switches"]), int(fields["nonvoluntary_ctxt_switches"]))
        except (OSError, ValueError, KeyError):
            pass  # the thread has just ended
    return out


def vm_hwm_kb(pid):
    """Peak resident memory so far, in kB (VmHWM); None when not said."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def first_child(pid):
    """The first child of a process, or None when it has none yet."""
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None
