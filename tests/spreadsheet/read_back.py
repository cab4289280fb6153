"""Reads a run's tables back as their users' tools do and compares them.

    read_back.py PLAIN.csv EXCEL_CS.csv WORKBOOK.xlsx [CALC.csv]

The plain CSV and the Czech one (";", decimal comma, CR LF, byte-order mark) through Python's
csv module; the workbook through openpyxl, which pandas' read_excel uses. Every cell must agree:
numbers equal as numbers, texts equal (the CSV's guarding apostrophe stripped as --help says),
the workbook's header filtered and frozen, its second sheet describing every column. With
CALC.csv, the workbook's first sheet as LibreOffice Calc exported it, compared the same way.
"""
import csv
import sys

import openpyxl

GUARDED = tuple("=+-@\t\r'")


def unguarded(text):
    return text[1:] if len(text) > 1 and text[0] == "'" and text[1] in GUARDED else text


def rows_of(path, **dialect):
    with open(path, newline="", encoding="utf-8-sig") as table:
        return list(csv.reader(table, **dialect))


def main(plain_path, czech_path, book_path):
    plain = rows_of(plain_path)
    with open(czech_path, "rb") as raw:
        czech_bytes = raw.read()
    assert czech_bytes.startswith(b"\xef\xbb\xbfpath;"), czech_bytes[:20]
    assert czech_bytes.count(b"\n") == czech_bytes.count(b"\r\n"), "a line end without CR"
    czech = rows_of(czech_path, delimiter=";")
    header = plain[0]
    assert czech[0] == header, (czech[0], header)
    numbers = set()
    for plain_row, czech_row in zip(plain[1:], czech[1:]):
        for name, p, c in zip(header, plain_row, czech_row):
            try:
                value = float(p)
            except ValueError:
                assert c == p, (name, c, p)
                continue
            numbers.add(name)
            assert float(c.replace(",", ".")) == value, (name, c, p)

    book = openpyxl.load_workbook(book_path)
    assert book.sheetnames == ["Výsledky", "Popis"], book.sheetnames
    sheet = book["Výsledky"]
    assert sheet.freeze_panes == "A2", sheet.freeze_panes
    cells = [list(row) for row in sheet.iter_rows(values_only=True)]
    assert cells[0] == header, cells[0]
    assert sheet.auto_filter.ref == f"A1:{sheet.cell(1, len(header)).column_letter}{len(plain)}", sheet.auto_filter.ref
    assert len(cells) == len(plain), (len(cells), len(plain))
    for r, (plain_row, book_row) in enumerate(zip(plain[1:], cells[1:]), start=2):
        for name, p, b in zip(header, plain_row, book_row):
            if p == "":
                assert b is None, (r, name, b)
            elif name in numbers:
                assert isinstance(b, (int, float)) and b == float(p), (r, name, b, p)
            else:
                assert b == unguarded(p), (r, name, b, p)
    described = [row[0] for row in book["Popis"].iter_rows(min_row=2, values_only=True)]
    assert described == header, described
    print(f"read back: {len(plain) - 1} rows, {len(header)} columns, {len(numbers)} of them numbers")
    return plain, numbers


def compare_calc(plain, numbers, calc_path):
    """The workbook's first sheet as LibreOffice Calc saved it as CSV: its 15 digits."""
    calc = rows_of(calc_path)
    header = plain[0]
    assert calc[0] == header, calc[0]
    assert len(calc) == len(plain), (len(calc), len(plain))
    for plain_row, calc_row in zip(plain[1:], calc[1:]):
        for name, p, c in zip(header, plain_row, calc_row):
            if name in numbers and p != "":
                assert abs(float(c) - float(p)) <= 1e-14 * abs(float(p)), (name, c, p)
            else:
                assert c == unguarded(p), (name, c, p)
    print(f"read back by LibreOffice Calc: {len(calc) - 1} rows")


if __name__ == "__main__":
    plain_rows, number_columns = main(*sys.argv[1:4])
    if len(sys.argv) > 4:
        compare_calc(plain_rows, number_columns, sys.argv[4])
