#!/usr/bin/env python3
"""Runs bench_inifile once and prints the side-by-side table and the target verdicts (Markdown).

usage: bench/summary.py [--binary PATH] [--min-time S] [--repetitions N] [--json FILE]
                        [-- extra benchmark arguments]
With --json, reads an earlier run (--benchmark_format=json output) instead of running.
Exit status 1 when a target is missed or a benchmark failed.
"""
import argparse
import json
import os
import platform
import re
import subprocess
import sys

SIZES = ["10KB", "1MB", "10MB"]
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BINARY = os.path.join(HERE, "..", "build", "native", "bench", "bench_inifile")


def run(binary, min_time, repetitions, directory, extra):
    env = dict(os.environ, ROVEX_BENCH_DIR=directory)
    cmd = [binary, "--benchmark_format=json", f"--benchmark_min_time={min_time}"]
    if repetitions > 1:
        cmd += [f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"]
    cmd += extra
    print(f"$ ROVEX_BENCH_DIR={directory} " + " ".join(cmd), file=sys.stderr)
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, env=env).stdout
    return json.loads(out)


def collect(data):
    """name (Operation/Library/Size) -> benchmark record; the fastest repetition when several
    ran (the others mostly measure the neighbours on a shared machine)."""
    results = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "min":
            continue
        name = b.get("run_name", b["name"])
        name = re.sub(r"/(iterations|repeats):\d+|/real_time", "", name)
        results[name] = b
    return results


def fs_type(path):
    try:
        return subprocess.run(["stat", "-f", "-c", "%T", path], check=True,
                              stdout=subprocess.PIPE, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown file system"


TIME_FIELD = "cpu_time"


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b[TIME_FIELD] * scale


def fmt_ms(value):
    if value is None:
        return "—"
    return f"{value:.3f}" if value < 1 else f"{value:.1f}" if value < 100 else f"{value:.0f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=DEFAULT_BINARY)
    # Many short samples and the fastest of each: on a shared machine a long sample of a large
    # file is rarely left alone, a short one often is.
    ap.add_argument("--min-time", default="0.02")
    ap.add_argument("--repetitions", type=int, default=15)
    # tmpfs by default: the figures then show the libraries' work, not the shared disk's mood.
    ap.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else "/tmp",
                    help="directory for the generated files (ROVEX_BENCH_DIR)")
    ap.add_argument("--json")
    # CPU time by default: on a shared machine the wall clock also counts other processes'
    # turns. Everything runs on tmpfs in one thread, so the two agree on a quiet machine.
    ap.add_argument("--wall", action="store_true", help="compare wall-clock times instead")
    ap.add_argument("extra", nargs="*")
    args = ap.parse_args()
    global TIME_FIELD
    TIME_FIELD = "real_time" if args.wall else "cpu_time"

    if args.json:
        with open(args.json) as f:
            data = json.load(f)
    else:
        data = run(args.binary, args.min_time, args.repetitions, args.dir, args.extra)
    r = collect(data)
    failed = [n for n, b in r.items() if b.get("error_occurred")]

    def t(op, lib, size):
        b = r.get(f"{op}/{lib}/{size}")
        return None if b is None or b.get("error_occurred") else ms(b)

    def counter(op, lib, size, key):
        b = r.get(f"{op}/{lib}/{size}")
        return None if b is None else b.get(key)

    def keys_of(op, size, key="keys"):
        for name, b in r.items():
            if name.startswith(op + "/") and name.endswith("/" + size) and key in b:
                return int(b[key])
        return "—"

    def ratio(a, b):
        return None if a is None or b is None or b == 0 else a / b

    def fx(value, digits=2):
        return "—" if value is None else f"{value:.{digits}f}x"

    verdicts = []

    def verdict(text, ok):
        verdicts.append(("MET" if ok else "MISSED") + ": " + text)

    ctx = data.get("context", {})
    out = []
    out.append(f"Machine: {ctx.get('host_name', platform.node())}, {ctx.get('num_cpus', '?')} CPUs "
               f"at {ctx.get('mhz_per_cpu', '?')} MHz, shared with other builds "
               f"(load average {', '.join(f'{x:.2f}' for x in ctx.get('load_avg', []))}); "
               f"{ctx.get('date', '')}. "
               + ("Wall-clock" if args.wall else "CPU (user + system)") + " times in ms"
               + (f", fastest of {args.repetitions} runs" if args.repetitions > 1 and not args.json
                  else "")
               + ("" if args.json else f"; files in {args.dir} ({fs_type(args.dir)})") + ".")
    out.append("")

    out.append("Parse (load the whole file; inih's raw parser stores nothing, the others store "
               "everything)")
    out.append("")
    out.append("| size | keys | MIniFile::Open | its file calls alone | inih ini_parse | "
               "inih ini_parse_string | INIReader | SimpleIni LoadFile | best inih / MIniFile | "
               "SimpleIni / MIniFile |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for s in SIZES:
        m = t("Parse", "MIniFile", s)
        a = t("Parse", "inih_ini_parse", s)
        b = t("Parse", "inih_ini_parse_string", s)
        best_inih = min(x for x in (a, b) if x is not None) if (a or b) else None
        si = t("Parse", "SimpleIni", s)
        r1, r2 = ratio(best_inih, m), ratio(si, m)
        keys = keys_of("Parse", s)
        if m is None and best_inih is None and si is None:
            continue
        out.append(f"| {s} | {keys} | {fmt_ms(m)} | {fmt_ms(t('Parse', 'file_calls_only', s))} | "
                   f"{fmt_ms(a)} | {fmt_ms(b)} | "
                   f"{fmt_ms(t('Parse', 'INIReader', s))} | {fmt_ms(si)} | {fx(r1)} | {fx(r2)} |")
        if r1 is not None:
            verdict(f"parse {s}: MIniFile at least as fast as inih's raw parser ({fx(r1)})",
                    r1 >= 1.0)
        if r2 is not None:
            verdict(f"parse {s}: MIniFile at least 3x SimpleIni's load ({fx(r2)})", r2 >= 3.0)
    out.append("")

    out.append("Read every key once (MIniFile::ReadString, INIReader::Get, CSimpleIniA::GetValue)")
    out.append("")
    out.append("| size | keys | MIniFile | ns/key | INIReader | ns/key | SimpleIni | ns/key |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    for s in SIZES:
        keys = keys_of("ReadAll", s)
        cells = []
        for lib in ("MIniFile", "INIReader", "SimpleIni"):
            v = t("ReadAll", lib, s)
            per = None if v is None or keys == "—" else v * 1e6 / keys
            cells += [fmt_ms(v), "—" if per is None else f"{per:.0f}"]
        if all(c == "—" for c in cells):
            continue
        out.append(f"| {s} | {keys} | " + " | ".join(cells) + " |")
    k1, k2 = (counter("ReadAll", "MIniFile", s, "keys") for s in ("1MB", "10MB"))
    g = ratio(t("ReadAll", "MIniFile", "10MB"), t("ReadAll", "MIniFile", "1MB"))
    if g is not None and k1 and k2:
        out.append("")
        out.append(f"MIniFile 1MB -> 10MB: {k2 / k1:.2f}x the keys, {g:.2f}x the time "
                   f"(allowed {1.2 * k2 / k1:.2f}x).")
        verdict(f"read every key grows linearly: {k2 / k1:.2f}x keys, {g:.2f}x time",
                g <= 1.2 * k2 / k1)
    out.append("")

    out.append("Load, change 1 % of the values, save (MIniFile Open + WriteString + Close; "
               "SimpleIni LoadFile + SetValue + SaveFile)")
    out.append("")
    out.append("| size | edits | MIniFile | its file calls alone | SimpleIni | "
               "SimpleIni / MIniFile |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for s in SIZES:
        m, si = t("LoadEditSave", "MIniFile", s), t("LoadEditSave", "SimpleIni", s)
        edits = keys_of("LoadEditSave", s, "edits")
        if m is None and si is None:
            continue
        out.append(f"| {s} | {edits} | {fmt_ms(m)} | "
                   f"{fmt_ms(t('LoadEditSave', 'file_calls_only', s))} | {fmt_ms(si)} | "
                   f"{fx(ratio(si, m))} |")
        if ratio(si, m) is not None:
            verdict(f"load+edit+save {s}: at least 3x SimpleIni ({fx(ratio(si, m))})",
                    ratio(si, m) >= 3.0)
    out.append("")

    peak_rows = []
    for s in SIZES:
        row = []
        fb = None
        for lib in ("MIniFile", "INIReader", "SimpleIni"):
            pb = counter("PeakMemory", lib, s, "peak_bytes")
            fb = counter("PeakMemory", lib, s, "file_bytes") or fb
            row.append("—" if pb is None or not fb else f"{pb / 2**20:.1f} ({pb / fb:.2f}x)")
        if fb is None:
            continue
        peak_rows.append(f"| {s} | {fb / 2**20:.2f} | " + " | ".join(row) + " |")
    if peak_rows:
        out.append("Peak memory while loading (growth of the peak resident size of a fresh "
                   "process; MiB, and as a multiple of the file size)")
        out.append("")
        out.append("| size | file MiB | MIniFile | INIReader | SimpleIni |")
        out.append("|---|---:|---:|---:|---:|")
        out += peak_rows
        out.append("")
    pm = counter("PeakMemory", "MIniFile", "10MB", "peak_per_file_byte")
    if pm is not None:
        verdict(f"peak memory for the 10MB file at most 4x its size ({pm:.2f}x)", pm <= 4.0)

    out.append("Targets")
    out.append("")
    out += [f"- {v}" for v in verdicts]
    out += [f"- FAILED benchmark: {n}" for n in failed]
    print("\n".join(out))
    return 1 if failed or any(v.startswith("MISSED") for v in verdicts) else 0


if __name__ == "__main__":
    sys.exit(main())
