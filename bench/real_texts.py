#!/usr/bin/env python3
"""Real CR LF texts of this machine for the cost model's check, and their line ends' statistics.

The statistics show what their line ends look like beside the sweep's generated texts.

The files are the machine's own headers, documentation and library sources (/usr/include,
/usr/share/doc, /usr/lib/python3), each one's line ends turned into CR LF, NUL bytes and lone CR
dropped. Every file falls in one of two halves by a hash of its path: the "shape" half, whose line
lengths the sweep's real-shaped texts are drawn from (the table in src/measure/sweep_texts.cpp),
and the "held out" half, which the check texts are cut from; no check text shares a file with the
table. The check texts are whole files, in path order from a different starting file for each
size, cut to exactly the size with a closing CR LF.

  real_texts.py texts DIR [SIZE...]   writes DIR/real-SIZE.txt (default sizes: 20 KiB, 400 KiB,
                                      4 MiB, 80 MiB)
  real_texts.py stats FILE...         the line-end statistics of each file
  real_texts.py table                 the shape half's line-length table, as C++
"""
import hashlib
import os
import sys

ROOTS = ("/usr/include", "/usr/share/doc", "/usr/lib/python3")
SIZES = (20 << 10, 400 << 10, 4 << 20, 80 << 20)
BLOCK = 32  # the contestants' walk block, kLineEndBlockBytes


def candidates():
    for root in ROOTS:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".gz", ".xz", ".bz2", ".png", ".jpg", ".pdf", ".pyc")):
                    continue
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    yield path


def held_out(path):
    return hashlib.sha1(path.encode()).digest()[0] & 1 == 1


def crlf(path):
    """The file as CR LF text, or None when it is not text."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    if not data or b"\0" in data[:4096]:
        return None
    data = data.replace(b"\0", b"").replace(b"\r\n", b"\n").replace(b"\r", b"")
    return data.replace(b"\n", b"\r\n")


def texts(directory, sizes):
    files = [p for p in candidates() if held_out(p)]
    os.makedirs(directory, exist_ok=True)
    for k, size in enumerate(sizes):
        out = bytearray()
        at = len(files) * k // len(sizes)  # each size starts at another file
        while len(out) < size:
            text = crlf(files[at % len(files)])
            at += 1
            if text is not None:
                out += text
        out = out[:size - 2] + b"\r\n"
        if out[-3:-2] == b"\r":  # a CR left before the closing pair would be a lone CR
            out[-3:-2] = b" "
        with open(os.path.join(directory, "real-%d.txt" % size), "wb") as f:
            f.write(out)


def stats(text):
    lines = text.split(b"\r\n")[:-1]
    lengths = sorted(len(line) + 2 for line in lines)
    blank_runs, run = [], 0
    for line in lines:
        if line.strip() == b"":
            run += 1
        elif run:
            blank_runs.append(run)
            run = 0
    per_block = [0] * ((len(text) + BLOCK - 1) // BLOCK)
    at = text.find(b"\n")
    while at >= 0:
        per_block[at // BLOCK] += 1
        at = text.find(b"\n", at + 1)
    blocks = sum(1 for n in per_block if n)
    q = lambda f: lengths[min(len(lengths) - 1, int(f * len(lengths)))]
    return {
        "bytes": len(text), "lineEnds": len(lines), "blocks": blocks,
        "mean": len(text) / max(1, len(lines)),
        "p10/50/90/99": "%d/%d/%d/%d" % (q(.1), q(.5), q(.9), q(.99)),
        "blank": sum(1 for line in lines if line.strip() == b"") / max(1, len(lines)),
        "blank runs >1": sum(1 for r in blank_runs if r > 1) / max(1, len(blank_runs)),
        "over 120": sum(1 for n in lengths if n > 120) / max(1, len(lengths)),
        "ends/block": len(lines) / max(1, blocks),
        "empty blocks": 1 - blocks / max(1, len(per_block)),
    }


def table():
    """Line lengths (CR LF included) of the shape half in buckets: 2 (blank), then up to 240 in
    steps, then one bucket for 241 to 400; counts scaled to a total near 4096."""
    edges = [2, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 88, 96, 112, 128, 160,
             200, 240, 400]
    counts = [0] * len(edges)
    for path in candidates():
        if held_out(path):
            continue
        text = crlf(path)
        if text is None:
            continue
        for line in text.split(b"\r\n")[:-1]:
            n = min(len(line) + 2, 400)
            counts[next(i for i, e in enumerate(edges) if n <= e)] += 1
    total = sum(counts)
    print("// upper edge, weight of 4096")
    for e, c in zip(edges, counts):
        print("    {%d, %d}," % (e, max(1, round(4096 * c / total)) if c else 0))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "texts":
        texts(sys.argv[2], [int(s) for s in sys.argv[3:]] or SIZES)
    elif len(sys.argv) >= 3 and sys.argv[1] == "stats":
        for path in sys.argv[2:]:
            s = stats(open(path, "rb").read())
            print(os.path.basename(path), " ".join(
                "%s=%s" % (k, ("%.3f" % v) if isinstance(v, float) else v) for k, v in s.items()))
    elif sys.argv[1:] == ["table"]:
        table()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
