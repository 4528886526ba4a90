#!/usr/bin/env python3
"""Runs each Google Test binary CTest knows in one process, its tests in a shuffled order.

Usage: shuffled_gtests.py BUILD_DIR SEED [JOBS]

CTest runs each test in a process of its own; here every test of a binary runs in one process,
after the others, in the order Google Test's --gtest_random_seed=SEED gives, so a test that
leans on what another left behind (a variable, a file, the driver's memory of a device) fails.
Tests that CTest runs with other variables (a scale factor) or in another folder form a run of
their own. Binaries run side by side, JOBS at a time. Prints one line per run that failed, with
the command that repeats it in the same order, and exits 1 then.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def runs(build_dir):
    listed = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                            check=True, capture_output=True, text=True).stdout
    groups = {}
    for test in json.loads(listed)["tests"]:
        command = test.get("command") or []
        filters = [a for a in command if a.startswith("--gtest_filter=")]
        if not filters:
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            continue
        env = tuple(sorted(props.get("ENVIRONMENT", [])))
        key = (command[0], props.get("WORKING_DIRECTORY", build_dir), env)
        names, limit = groups.get(key, ([], 0.0))
        names.append(filters[0][len("--gtest_filter="):])
        # The run may take as long as its tests may, each by CTest's limit for it.
        groups[key] = (names, limit + float(props.get("TIMEOUT", 120)))
    return groups


def run(key, names, limit, seed):
    binary, folder, env = key
    command = [binary, "--gtest_filter=" + ":".join(names), "--gtest_shuffle",
               "--gtest_random_seed=%d" % seed, "--gtest_also_run_disabled_tests"]
    environment = dict(os.environ)
    environment.update(v.split("=", 1) for v in env)
    try:
        done = subprocess.run(command, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              errors="replace", timeout=limit)
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout or ""
        if isinstance(output, bytes):
            output = output.decode(errors="replace")
        done = subprocess.CompletedProcess(command, -1, output + "\ntimed out after %d s" % limit)
    return command, env, folder, done


def main():
    build_dir, seed = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else os.cpu_count() or 2
    groups = runs(build_dir)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(run, key, names, limit, seed)
                   for key, (names, limit) in groups.items()]
        for future in futures:
            command, env, folder, done = future.result()
            name = os.path.basename(command[0]) + (" (%s)" % " ".join(env) if env else "")
            # Everything to the log; the failing tests' names to the phase's report.
            print("===== %s, seed %d: exit %d" % (name, seed, done.returncode))
            print(done.stdout)
            if done.returncode != 0:
                failed += 1
                # "[  FAILED  ] Suite.Name (5 ms)", or "..., where GetParam() = ..." for a table.
                failures = sorted({line.split()[3].rstrip(",") for line in done.stdout.splitlines()
                                   if line.startswith("[  FAILED  ] ") and len(line.split()) > 3
                                   and "." in line.split()[3]})
                print("SHUFFLED FAILED: %s: %s; the same run, in the same order: cd %s && %s%s" % (
                    name, ", ".join(failures) or
                    ("timed out" if done.returncode == -1 else "exit %d" % done.returncode),
                    shlex.quote(folder),
                    "".join("%s " % shlex.quote(v) for v in env),
                    " ".join(shlex.quote(a) for a in command)))
    print("%d runs of %d binaries, seed %d: %d failed" % (
        len(groups), len({k[0] for k in groups}), seed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
