#!/usr/bin/env python3
"""Prints a workbook as JSON, read with openpyxl: every worksheet with its
name, its column widths, its frozen panes and every cell's type, value,
number format and boldness."""
import datetime
import json
import sys

import openpyxl


def cell_json(cell):
    value = cell.value
    if isinstance(value, (datetime.datetime, datetime.date)):
        value = value.isoformat()
    return {"t": cell.data_type, "v": value, "f": cell.number_format, "b": bool(cell.font.b)}


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for sheet in book.worksheets:
        rows = [[cell_json(c) for c in row] for row in sheet.iter_rows()]
        if sheet.max_row == 1 and sheet.max_column == 1 and sheet.cell(1, 1).value is None:
            rows = []
        widths = {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth}
        sheets.append({"name": sheet.title, "rows": rows, "widths": widths,
                       "freeze": sheet.freeze_panes})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


main()
