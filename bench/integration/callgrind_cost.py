# Reads the callgrind dumps of bench_statement_cost (one per case, named after it) and prints, for
# each case:
#   total     the instructions of the whole process (every thread)
#   driver    the instructions inside the calls the driver manager makes into the driver library:
#             the driver's own work with everything it calls (protocol client, TLS, C library)
#   locks     pthread mutex and rwlock locks, and
#   allocs    malloc-family calls (operator new allocates through malloc),
#             both made by any object but the program, the driver manager, Python and pyodbc:
#             the driver's side of the process
#
#   python3 callgrind_cost.py [--by-function] DRIVER-LIBRARY-NAME DUMP...
#
# One line per dump: "callgrind | case | total | driver | locks | allocs"; with --by-function also
# the driver's instructions per exported function the driver manager called. A dump made with
# --cache-sim=yes adds "| I1 misses | cycles" of the whole process: the simulated first-level
# instruction-cache misses, and cycles estimated as instructions + 10 x first-level misses + 100 x
# last-level misses (instruction and data alike).

import re
import sys

LOCKS = {"pthread_mutex_lock", "pthread_mutex_trylock", "pthread_rwlock_rdlock", "pthread_rwlock_wrlock",
         "pthread_rwlock_tryrdlock", "pthread_rwlock_trywrlock"}
ALLOCATIONS = {"malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign"}
# Objects whose own locks and allocations are not the driver's.
APPLICATION = ("libodbc.so", "python3", "libpython", "pyodbc", "bench_statement_cost", "libkadro_cost_probe")


def read_dump(path, driver):
    name = None
    total = 0
    events = []
    cache = None
    inside = 0
    by_function = {}
    locks = 0
    allocations = 0
    names = {"ob": {}, "fn": {}}
    current_ob = ""
    call_ob = None
    call_fn = None
    pending_cost = False

    def resolve(table, text):
        match = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not match:
            return text
        if match.group(2) is not None:
            names[table][match.group(1)] = match.group(2)
        return names[table].get(match.group(1), "")

    with open(path) as dump:
        for line in dump:
            line = line.rstrip("\n")
            if pending_cost:
                # The line after "calls=" holds the call's inclusive cost.
                pending_cost = False
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                target = call_ob if call_ob is not None else current_ob
                if driver in target and driver not in current_ob and "libodbc.so" in current_ob:
                    inside += cost
                    by_function[call_fn] = by_function.get(call_fn, 0) + cost
                call_ob = None
                continue
            if line.startswith("desc: Trigger: Client Request: "):
                name = line[len("desc: Trigger: Client Request: "):]
            elif line.startswith("events: "):
                events = line.split()[1:]
            elif line.startswith("totals: ") or line.startswith("summary: "):
                values = [int(v) for v in line.split()[1:]]
                total = max(total, values[0])
                if "I1mr" in events:
                    counted = dict(zip(events, values))
                    first = sum(counted.get(e, 0) for e in ("I1mr", "D1mr", "D1mw"))
                    last = sum(counted.get(e, 0) for e in ("ILmr", "DLmr", "DLmw"))
                    cache = (counted.get("I1mr", 0), values[0] + 10 * first + 100 * last)
            elif line.startswith("ob="):
                current_ob = resolve("ob", line[3:])
            elif line.startswith("cob="):
                call_ob = resolve("ob", line[4:])
            elif line.startswith("fn="):
                resolve("fn", line[3:])
            elif line.startswith("cfn="):
                call_fn = resolve("fn", line[4:])
            elif line.startswith("calls="):
                pending_cost = True
                count = int(line[6:].split()[0])
                base = (call_fn or "").split("(")[0].split("'")[0].split("@")[0]
                if not any(a in current_ob for a in APPLICATION):
                    if base in LOCKS:
                        locks += count
                    elif base in ALLOCATIONS:
                        allocations += count
    return name, total, inside, locks, allocations, by_function, cache


def main():
    arguments = sys.argv[1:]
    by_function = "--by-function" == arguments[0]
    if by_function:
        arguments = arguments[1:]
    driver = arguments[0]
    for path in arguments[1:]:
        name, total, inside, locks, allocations, functions, cache = read_dump(path, driver)
        if name:
            line = "callgrind | %s | %d | %d | %d | %d" % (name, total, inside, locks, allocations)
            if cache is not None:
                line += " | %d | %d" % cache
            print(line)
            if by_function:
                for function, cost in sorted(functions.items(), key=lambda item: -item[1]):
                    print("    %-24s %d" % (function, cost))


if __name__ == "__main__":
    main()
