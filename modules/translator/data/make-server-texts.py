#!/usr/bin/env python3
"""Writes server-texts.tsv, the data file of the server's language package:
every built-in text identifier with its English text, grouped in runs by the
identifier's high 32 bits.

Reads the symbol catalogue (symbols/catalogue/data/symbol-catalogue.tsv) for
its category identifiers and the catalogue's label file (the build's
symbols/catalogue/symbol-labels.tsv) for the label identifiers and their
texts; the texts of the audit, QoS and server messages are listed below. The
rest of each run is filled with reserved identifiers, counting up from 1, so
that each run has its fixed number of entries.

usage: make-server-texts.py SYMBOL_CATALOGUE SYMBOL_LABELS OUTPUT
"""
import csv
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gen"))
from langdata import RUNS, TOTAL  # noqa: E402

KNOWN = {
    0xFFFFFFFFFFFFFFFF: "Unknown",
    # A progress message with a text and a number.
    0x0000000100000001: "{0} of {1} items processed",
    # Audit details of the server's start and stop and of configuration
    # engine transactions.
    0x0000000100000701: "Server started",
    0x0000000100000700: "Server stopped",
    0x000000010000046B: "Configuration engine transaction processed",
    # Audit results, domains and actions.
    0x071000000000045F: "Success",
    0x0710000000000460: "Failure",
    0x0710000000000461: "Denied",
    0x0710000000000540: "Server",
    0x071000000000053E: "Start",
    0x071000000000053D: "Stop",
    0x0710000000000536: "Configuration engine",
    0x0710000000000449: "Configuration engine transaction",
    # Products of the QoS records.
    0x0710000000000222: "Agent",
    0x0710000000000224: "Server",
}


def title(log_name):
    words = log_name.replace("_", " ").lower()
    return words[:1].upper() + words[1:]


def main(catalogue_path, labels_path, output):
    texts = dict(KNOWN)
    with open(labels_path, encoding="utf-8") as labels:
        for row in csv.DictReader(labels, delimiter="\t"):
            texts.setdefault(int(row["label"], 16), row["text"])
    with open(catalogue_path, encoding="utf-8") as catalogue:
        for row in csv.DictReader(catalogue, delimiter="\t"):
            if row["category"]:
                texts.setdefault(int(row["category"], 16), title(row["log_name"]) + " category")

    out = []
    for high, count in RUNS:
        if high is None:
            out.append((0xFFFFFFFFFFFFFFFF, texts[0xFFFFFFFFFFFFFFFF]))
            continue
        known = sorted(i for i in texts if i >> 32 == high and i != 0xFFFFFFFFFFFFFFFF)
        if len(known) > count:
            sys.exit(f"run {high}: {len(known)} known texts for {count} places")
        ids = set(known)
        low = 1
        while len(ids) < count:
            candidate = (high << 32) | low
            if candidate not in ids:
                ids.add(candidate)
                texts[candidate] = f"Reserved text {low} of group {high}"
            low += 1
        out.extend((i, texts[i]) for i in sorted(ids))
    if len(out) != TOTAL:
        sys.exit(f"{len(out)} identifiers, expected {TOTAL}")
    with open(output, "w", encoding="utf-8") as stream:
        stream.write("id\ttext\n")
        for identifier, text in out:
            stream.write(f"0x{identifier:016x}\t{text}\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
