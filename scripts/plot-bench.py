#!/usr/bin/python3
"""Plots the size sweep of the resampling benchmark: nanoseconds per
destination pixel against the picture's side, one line per method, bxpicbuf
solid and OpenCV dashed, one panel per format.

Input: the JSON that the benchmark program writes with
  --benchmark_out=FILE --benchmark_out_format=json
(rows of the families sweep and sweep-big, named "<method>, <format> @ <side>").
Several files may be given (e.g. one run of each family); a row measured in
more than one file keeps its last figure.

Usage: /usr/bin/python3 scripts/plot-bench.py OUT.png RESULT.json [RESULT.json...]
Needs Debian's python3-matplotlib (scripts/ensure-packages.sh installs it).
"""
import json
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROW = re.compile(r"^(sweep|sweep-big)/(?P<method>.+), (?P<format>\w+) @ (?P<side>\d+) vs ")


def read(paths):
    """{format: {method: {side: (ours, reference)}}} in ns per pixel (a
    method's figures are medians of its own run, the reference's too)."""
    rows = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for bench in json.load(f)["benchmarks"]:
                m = ROW.match(bench["name"])
                if m is None or "ns_px" not in bench:
                    continue
                per = rows.setdefault(m["format"], {}).setdefault(m["method"], {})
                per[int(m["side"])] = (bench["ns_px"], bench.get("ref_ns_px"))
    return rows


def plot(rows, out):
    formats = sorted(rows, key=lambda f: (f != "Gray8", f))
    if not formats:
        sys.exit("plot-bench: no sweep rows in the input")
    fig, axes = plt.subplots(1, len(formats), figsize=(6.5 * len(formats), 5.6), squeeze=False)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for ax, fmt in zip(axes[0], formats):
        methods = rows[fmt]
        for i, method in enumerate(sorted(methods)):
            sides = sorted(methods[method])
            colour = colours[i % len(colours)]
            ours = [methods[method][s][0] for s in sides]
            ax.plot(sides, ours, "o-", color=colour, label=f"bxpicbuf {method}")
            # The fixed-point rows share OpenCV's call with the double ones:
            # one OpenCV line per interpolation.
            ref = [(s, methods[method][s][1]) for s in sides if methods[method][s][1] is not None]
            if ref and not method.endswith(" fast"):
                ax.plot([s for s, _ in ref], [r for _, r in ref], "s--", color=colour, alpha=0.6,
                        label=f"OpenCV {method}")
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        sides = sorted({s for per in methods.values() for s in per})
        ax.set_xticks(sides)
        ax.set_xticklabels([f"{s}²" for s in sides])
        ax.set_xlabel("picture (rotation by 30° about the centres)")
        ax.set_ylabel("ns per destination pixel (one thread)")
        ax.set_title(fmt)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7, ncol=3, loc="upper center", bbox_to_anchor=(0.5, -0.15))
    fig.tight_layout()
    fig.savefig(out, dpi=110)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    plot(read(sys.argv[2:]), sys.argv[1])


if __name__ == "__main__":
    main()
