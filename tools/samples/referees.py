#!/usr/bin/env python3
"""Writes the sample referee spreadsheets (fictional people and firms) into samples/.

chambers_referees.xlsx          a filled Chambers referee sheet (17 columns)
chambers_referees_blank.xlsx    the same template, no referees
legal500_referees.xlsx          a filled Legal 500 referee sheet (8 columns, Steps 1-3)
legal500_referees_blank.xlsx    the same template, no referees

Each workbook has an instruction sheet before the data sheet. Python standard library only;
the output is byte-for-byte reproducible.
"""

import os
import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr

SML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
X14AC = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
STAMP = (2026, 1, 5, 9, 0, 0)

# Style indexes of styles.xml's cellXfs.
S_DEFAULT, S_HEADER, S_DATA, S_TITLE, S_WRAP, S_LABEL = 0, 1, 2, 3, 4, 5


def col(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


class Strings:
    """The shared-string table, filled as cells are written."""

    def __init__(self):
        self.items, self.index = [], {}

    def __call__(self, text):
        if text not in self.index:
            self.index[text] = len(self.items)
            self.items.append(text)
        return self.index[text]

    def xml(self):
        sis = "".join(
            '<si><t xml:space="preserve">%s</t></si>' % escape(t) if t != t.strip() else "<si><t>%s</t></si>" % escape(t)
            for t in self.items
        )
        return DECL + '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (
            SML, len(self.items), len(self.items), sis)


def cell(sst, ref, value, style):
    """A text cell from the shared table, a number cell for int values, an empty styled cell for None."""
    s = ' s="%d"' % style if style else ""
    if value is None or value == "":
        return '<c r="%s"%s/>' % (ref, s)
    if isinstance(value, int):
        return '<c r="%s"%s><v>%d</v></c>' % (ref, s, value)
    return '<c r="%s"%s t="s"><v>%d</v></c>' % (ref, s, sst(value))


def row(sst, num, values, style, height=None, first_col=0):
    ht = ' ht="%s" customHeight="1"' % height if height else ""
    cells = "".join(cell(sst, "%s%d" % (col(first_col + i), num), v, style) for i, v in enumerate(values))
    return '<row r="%d"%s x14ac:dyDescent="0.25">%s</row>' % (num, ht, cells)


def worksheet(dimension, cols, rows, tail="", pane_row=None, tab_selected=False):
    view = '<sheetView workbookViewId="0"%s>' % (' tabSelected="1"' if tab_selected else "")
    if pane_row:
        view += ('<pane ySplit="%d" topLeftCell="A%d" activePane="bottomLeft" state="frozen"/>'
                 '<selection pane="bottomLeft" activeCell="A%d" sqref="A%d"/>' % (pane_row, pane_row + 1,
                                                                                 pane_row + 1, pane_row + 1))
    view += "</sheetView>"
    col_xml = "".join('<col min="%d" max="%d" width="%s" customWidth="1"/>' % (i + 1, i + 1, w)
                      for i, w in enumerate(cols))
    return (DECL + '<worksheet xmlns="%s" xmlns:r="%s" xmlns:mc="%s" xmlns:x14ac="%s" mc:Ignorable="x14ac">'
            '<dimension ref="%s"/><sheetViews>%s</sheetViews>'
            '<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols>%s</cols>'
            '<sheetData>%s</sheetData>%s'
            '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
            '<pageSetup paperSize="9" orientation="landscape"/></worksheet>'
            % (SML, REL, MC, X14AC, dimension, view, col_xml, "".join(rows), tail))


STYLES = DECL + (
    '<styleSheet xmlns="%s">'
    '<numFmts count="0"/>'
    '<fonts count="3">'
    '<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>'
    '<font><b/><sz val="11"/><color rgb="FFFFFFFF"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>'
    '<font><b/><sz val="14"/><color rgb="FF1F3864"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>'
    '</fonts>'
    '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
    '<fill><patternFill patternType="solid"><fgColor rgb="FF1F3864"/><bgColor indexed="64"/></patternFill></fill>'
    '</fills>'
    '<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>'
    '<border><left style="thin"><color auto="1"/></left><right style="thin"><color auto="1"/></right>'
    '<top style="thin"><color auto="1"/></top><bottom style="thin"><color auto="1"/></bottom><diagonal/></border>'
    '</borders>'
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    '<cellXfs count="6">'
    '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
    '<xf numFmtId="49" fontId="1" fillId="2" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="1"'
    ' applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>'
    '<xf numFmtId="49" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"'
    ' applyAlignment="1"><alignment vertical="top" wrapText="1"/></xf>'
    '<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1"/>'
    '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1">'
    '<alignment vertical="top" wrapText="1"/></xf>'
    '<xf numFmtId="49" fontId="1" fillId="2" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1"'
    ' applyFill="1" applyBorder="1"/>'
    '</cellXfs>'
    '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
    '<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/>'
    '</styleSheet>' % SML)


def package(path, title, sheet_names, sheets, sst, sheet_target_prefix="worksheets/"):
    n = len(sheets)
    content_types = DECL + (
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        + "".join('<Override PartName="/xl/worksheets/sheet%d.xml" '
                  'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % (i + 1)
                  for i in range(n))
        + '<Override PartName="/xl/styles.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
        '<Override PartName="/docProps/app.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
        '</Types>')
    root_rels = DECL + (
        '<Relationships xmlns="%s">'
        '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>' % PKG_REL)
    core = DECL + (
        '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>%s</dc:title>'
        '<dc:creator>Quorvane samples</dc:creator>'
        '<dcterms:created xsi:type="dcterms:W3CDTF">2026-01-05T09:00:00Z</dcterms:created>'
        '</cp:coreProperties>' % escape(title))
    app = DECL + (
        '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
        '<Application>Microsoft Excel</Application></Properties>')
    workbook = DECL + (
        '<workbook xmlns="%s" xmlns:r="%s"><bookViews><workbookView activeTab="1"/></bookViews><sheets>%s</sheets>'
        '</workbook>' % (SML, REL, "".join('<sheet name=%s sheetId="%d" r:id="rId%d"/>' % (quoteattr(nm), i + 1, i + 1)
                                           for i, nm in enumerate(sheet_names))))
    wb_rels = DECL + (
        '<Relationships xmlns="%s">%s'
        '<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
        '<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
        '</Relationships>' % (
            PKG_REL,
            "".join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
                    'Target="%ssheet%d.xml"/>' % (i + 1, sheet_target_prefix, i + 1) for i in range(n)),
            n + 1, n + 2))
    entries = [("[Content_Types].xml", content_types), ("_rels/.rels", root_rels),
               ("docProps/app.xml", app), ("docProps/core.xml", core),
               ("xl/workbook.xml", workbook), ("xl/_rels/workbook.xml.rels", wb_rels)]
    entries += [("xl/worksheets/sheet%d.xml" % (i + 1), s) for i, s in enumerate(sheets)]
    entries += [("xl/styles.xml", STYLES), ("xl/sharedStrings.xml", sst.xml())]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))


def instruction_sheet(sst, lines):
    rows = [row(sst, 1, [lines[0]], S_TITLE, height=21)]
    rows += [row(sst, i + 3, [t], S_WRAP, height=32) for i, t in enumerate(lines[1:])]
    last = len(lines) + 1
    merges = "".join('<mergeCell ref="A%d:H%d"/>' % (i + 3, i + 3) for i in range(len(lines) - 1))
    return worksheet("A1:H%d" % last, [14] * 8, rows,
                     tail='<mergeCells count="%d">%s</mergeCells>' % (len(lines) - 1, merges))


# ---------------------------------------------------------------- Chambers

CHAMBERS_HEADERS = ["Title", "First Name", "Surname", "Job Title", "Company Name", "Industry Sector",
                    "Address Line 1", "Address Line 2", "Town", "Postcode", "Country", "Email", "Telephone",
                    "Referring Lawyer(s)", "Client or Non-Client?", "Work Highlight Referee?", "Also Referee For"]
CHAMBERS_WIDTHS = [8, 14, 16, 24, 30, 20, 26, 20, 14, 12, 16, 32, 20, 24, 14, 14, 22]
CHAMBERS_HEADER_ROW = 4
CHAMBERS_BLANK_ROWS = 30

CHAMBERS_INSTRUCTIONS = [
    "Chambers and Partners — Referee Spreadsheet",
    "How to complete: enter one referee per row on the 'Referees' sheet, starting in the first row below the "
    "column headings. Keep to the columns as given; do not add, remove or rename any.",
    "Give a direct telephone number and a personal email address for every referee; the research team contacts "
    "referees by email first.",
    "Client or Non-Client?: enter 'Client' or 'Non-Client'. Work Highlight Referee?: enter 'Y' when the referee "
    "can speak to a work highlight in the submission.",
    "Also Referee For: list any other practice areas in which this person is a referee for your firm.",
    "Every name, company and contact detail in this sample is fictional.",
]

# (source row, values in header order); ints are stored as number cells.
CHAMBERS_REFEREES = [
    (5, ["Ms", "Harriet", "Okonkwo-Vale", "General Counsel", "Norvale Energy plc", "Energy & Utilities",
         "14 Tallis Yard", "Southbank Quarter", "London", "SE1 9ZZ", "United Kingdom",
         "h.okonkwo-vale@norvale-energy.example", "+44 20 7946 0123", "Priya Raman; Tom Ashby", "Client", "Y",
         "Projects & Energy"]),
    (6, ["Mr", "Anselm", "Brightwater", "Head of Legal, EMEA", "Corvid Analytics Ltd", "Technology",
         "Level 9, Harbour Exchange", "", "Manchester", "M3 9ZZ", "United Kingdom",
         "anselm.brightwater@corvid.example", "0161 496 0456", "Tom Ashby", "Client", "", ""]),
    (7, ["Dr", "Ines", "Castellanos", "Chief Legal Officer", "Halcyon Freight Lines", "Transport & Logistics",
         "220 Park Avenue South", "Floor 31", "New York", 10017, "United States",
         "icastellanos@halcyonfreight.example", "+1 212 555 0187", "Priya Raman", "Client", "Y", ""]),
    (9, ["Mr", "Jonas", "Lindqvist", "Partner", "Falk & Berger Advokatbyrå", "Legal services",
         "Strandvägen 7", "", "Stockholm", "114 56", "Sweden", "jonas.lindqvist@falkberger.example",
         "+46 8 555 010 42", "Eleanor Quist", "Non-Client", "", "Banking & Finance"]),
    (10, ["Mrs", "Margaret", "Fennimore", "Company Secretary", "Ashgrove Retail Group plc", "Retail",
          "1 Weaver Street", "", "Leeds", "LS1 9ZZ", "United Kingdom", "m.fennimore@ashgrove.example",
          "0113 496 0789", "Priya Raman; Eleanor Quist", "Client", "", ""]),
]


def chambers(path, referees):
    sst = Strings()
    ncols = len(CHAMBERS_HEADERS)
    last = col(ncols - 1)
    rows = [row(sst, 1, ["Chambers and Partners — Referee Spreadsheet"], S_TITLE, height=21),
            row(sst, 2, ["Firm: Ashcombe Ridley LLP (fictional)" if referees else "Firm:"], S_DEFAULT),
            row(sst, CHAMBERS_HEADER_ROW, CHAMBERS_HEADERS, S_HEADER, height=30)]
    by_row = dict(referees)
    last_row = CHAMBERS_HEADER_ROW + CHAMBERS_BLANK_ROWS
    for r in range(CHAMBERS_HEADER_ROW + 1, last_row + 1):
        rows.append(row(sst, r, by_row.get(r, [None] * ncols), S_DATA))
    data = worksheet("A1:%s%d" % (last, last_row), CHAMBERS_WIDTHS, rows, pane_row=CHAMBERS_HEADER_ROW,
                     tab_selected=True,
                     tail='<mergeCells count="1"><mergeCell ref="A1:%s1"/></mergeCells>'
                          '<dataValidations count="2">'
                          '<dataValidation type="list" allowBlank="1" showErrorMessage="1" sqref="O5:O%d">'
                          '<formula1>"Client,Non-Client"</formula1></dataValidation>'
                          '<dataValidation type="list" allowBlank="1" showErrorMessage="1" sqref="P5:P%d">'
                          '<formula1>"Y,N"</formula1></dataValidation></dataValidations>'
                          % (last, last_row, last_row))
    package(path, "Chambers referee spreadsheet", ["Instructions", "Referees"],
            [instruction_sheet(sst, CHAMBERS_INSTRUCTIONS), data], sst)


# ---------------------------------------------------------------- Legal 500

L500_HEADERS = ["Title", "Referee First Name", "Referee Surname", "Job Title", "Company Name", "Industry/Sector",
                "Location (Country)", "Email"]
L500_WIDTHS = [26, 18, 18, 26, 30, 22, 20, 34]
L500_HEADER_ROW = 6
L500_BLANK_ROWS = 20
L500_AREAS = ["Banking and finance", "Corporate and commercial", "Dispute resolution", "Employment",
              "Projects and energy", "Real estate", "Tax"]

L500_INSTRUCTIONS = [
    "The Legal 500 — Client Referees",
    "Complete Steps 1 to 3 at the top of the 'Referees' sheet: your firm's name, the region of the guide and the "
    "practice area (choose it from the drop-down list).",
    "Then list up to 20 client referees, one per row, below the column headings. Referees receive a short online "
    "survey from the research team.",
    "Please give a work email address for every referee; do not include telephone numbers or postal addresses.",
    "Every name, company and contact detail in this sample is fictional.",
]

L500_REFEREES = [
    (7, ["Ms", "Priyanka", "Desai-Holt", "Group General Counsel", "Meridian Cold Chain Ltd",
         "Transport & Logistics", "United Kingdom", "p.desai-holt@meridiancc.example"]),
    (8, ["Mr", "Oluwaseun", "Adebayo-Clarke", "Director of Legal Affairs", "Kestrel Biologics plc",
         "Life sciences", "United Kingdom", "seun.adebayo-clarke@kestrelbio.example"]),
    (9, ["Mx", "Rowan", "Thistlewood", "Legal Director", "Greyfell Renewables", "Energy", "Ireland",
         "rowan.thistlewood@greyfell.example"]),
]


def legal500(path, referees):
    sst = Strings()
    filled = bool(referees)
    ncols = len(L500_HEADERS)
    last_row = L500_HEADER_ROW + L500_BLANK_ROWS
    rows = [
        row(sst, 1, ["Step 1 – Firm name:", "Ashcombe Ridley LLP (fictional)" if filled else None], S_LABEL),
        row(sst, 2, ["Step 2 – Region:", "United Kingdom – London" if filled else None], S_LABEL),
        row(sst, 3, ["Step 3 – Practice area:", "Dispute resolution" if filled else None], S_LABEL),
        row(sst, 5, ["Client referees"], S_TITLE, height=21),
        row(sst, L500_HEADER_ROW, L500_HEADERS, S_HEADER, height=30),
    ]
    by_row = dict(referees)
    for r in range(L500_HEADER_ROW + 1, last_row + 1):
        rows.append(row(sst, r, by_row.get(r, [None] * ncols), S_DATA))
    areas = escape(",".join(L500_AREAS))
    data = worksheet("A1:H%d" % last_row, L500_WIDTHS, rows, pane_row=L500_HEADER_ROW, tab_selected=True,
                     tail='<dataValidations count="1">'
                          '<dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1" '
                          'promptTitle="Practice area" prompt="Choose the practice area" sqref="B3">'
                          '<formula1>"%s"</formula1></dataValidation></dataValidations>' % areas)
    # The Legal 500 template names its sheets by absolute part names.
    package(path, "Legal 500 referee spreadsheet", ["Instructions", "Referees"],
            [instruction_sheet(sst, L500_INSTRUCTIONS), data], sst, sheet_target_prefix="/xl/worksheets/")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")
    os.makedirs(out, exist_ok=True)
    chambers(os.path.join(out, "chambers_referees.xlsx"), CHAMBERS_REFEREES)
    chambers(os.path.join(out, "chambers_referees_blank.xlsx"), [])
    legal500(os.path.join(out, "legal500_referees.xlsx"), L500_REFEREES)
    legal500(os.path.join(out, "legal500_referees_blank.xlsx"), [])


if __name__ == "__main__":
    main()
