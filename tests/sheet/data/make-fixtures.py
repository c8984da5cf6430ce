#!/usr/bin/python3
"""Makes the sheet tests' files from another program than ours (Debian's python3-openpyxl
and Python's own codecs), as a store's spreadsheet program would save them (see also
make-xlsxwriter.c for shared strings, rich text and cached formula values):

  openpyxl.xlsx  two worksheets: inline strings, codes as text, prices, dates with and
                 without a time, a boolean, gaps; the second sheet named in Chinese
  big5.csv       what a spreadsheet in Taiwan saves as "CSV": CP950, CRLF, quotes
  unicode.txt    "Unicode text": UTF-16 LE with a byte-order mark, tab-separated

Run it in this folder with Debian's Python: /usr/bin/python3 make-fixtures.py
"""
import datetime

import openpyxl

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "商品"
sheet.append(["品號", "條碼", "品名", "促銷售價", "開始日期", "停止"])
sheet.append(["00123", "4710088012345678", "可口可樂 600ml", 25, datetime.date(2026, 12, 29), False])
sheet.append(["00124", "4710088012346", "綠茶, 無糖", 19.5, datetime.datetime(2027, 1, 11, 18, 30), True])
sheet["A5"] = "00125"
sheet["D5"] = 0.1
sheet["F5"] = "=1/0"  # a formula without a cached value reads as an empty cell
other = book.create_sheet("其他")
other["B2"] = "第二張"
book.save("openpyxl.xlsx")

with open("big5.csv", "wb") as f:
    f.write("品號,品名,促銷售價\r\n00123,\"可口可樂, 600ml\",25\r\n00124,\"說明有\"\"引號\"\"\",19.5\r\n"
            .encode("cp950"))

with open("unicode.txt", "wb") as f:
    f.write("品號\t品名\r\n00123\t可口可樂\r\n".encode("utf-16"))  # little endian, with a BOM
