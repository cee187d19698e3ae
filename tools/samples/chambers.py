#!/usr/bin/env python3
"""Writes a Chambers submission form with fictional data and its blank template.

    python3 tools/samples/chambers.py [OUTPUT_DIR]      (default: samples/)

Produces chambers_filled.docx and chambers_blank.docx. Both follow the form's layout:
questions carry field codes (A1 ... E9) in shaded heading rows with the answer in the
row below, composite tables (contact, heads, hires, ranked lawyers, clients) have a
title row and a column-header row, and every matter is a block of its own under a
"Publishable Matter N" or "Confidential Matter N" heading.

The filled form also carries what a conversion must cope with: a field code that lost
its digit, a hyperlinked press citation, a bullet list and a picture in answers, a
client name in the firm's house colour, an extra percentage column beside B2 and B3.
Standard library only; the output is byte-for-byte reproducible.
"""

import os
import struct
import sys
import zipfile
import zlib
from xml.sax.saxutils import escape

W_NS = (
    'xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:o="urn:schemas-microsoft-com:office:office" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
    'xmlns:v="urn:schemas-microsoft-com:vml" '
    'xmlns:w10="urn:schemas-microsoft-com:office:word" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
    'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
    'mc:Ignorable="w14"'
)
XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'

HOUSE_COLOUR = "1F4E79"
QUESTION_FILL = "DEEAF6"
MATTER_FILL = "1F3864"
HEADER_FILL = "F2F2F2"
TABLE_WIDTH = 9638  # twips, A4 with 2 cm margins

PRESS_URL = "https://www.thelawyer.example/news/kestrel-whitlow-baltic-rail-financing"
PRESS2_URL = "https://www.legalweek.example/deals/northmoor-balkan-portfolio"
FIRM_URL = "https://www.kestrelwhitlow.example/banking"

PUB_BLOCKS = 10
CONF_BLOCKS = 6

GUIDANCE = (
    "Your first sentence should tell us what the matter was about and what your department's role was. "
    "Work highlights should be succinct. You can use the rest of your write-up to explain why the "
    "matter was significant."
)


# ------------------------------------------------------------------ XML builders


def t(text):
    return '<w:t xml:space="preserve">%s</w:t>' % escape(text)


def run(text, bold=False, italic=False, color=None, size=None):
    rpr = ""
    if bold:
        rpr += "<w:b/>"
    if italic:
        rpr += "<w:i/>"
    if color:
        rpr += '<w:color w:val="%s"/>' % color
    if size:
        rpr += '<w:sz w:val="%d"/><w:szCs w:val="%d"/>' % (size, size)
    parts = text.split("\n")
    out = ""
    for i, line in enumerate(parts):
        out += "<w:r>%s%s%s</w:r>" % ("<w:rPr>%s</w:rPr>" % rpr if rpr else "", "<w:br/>" if i else "", t(line))
    return out


def para(content="", style=None, numbered=None, spacing_after=None):
    ppr = ""
    if style:
        ppr += '<w:pStyle w:val="%s"/>' % style
    if numbered is not None:
        ppr += '<w:numPr><w:ilvl w:val="%d"/><w:numId w:val="1"/></w:numPr>' % numbered
    if spacing_after is not None:
        ppr += '<w:spacing w:after="%d"/>' % spacing_after
    return "<w:p>%s%s</w:p>" % ("<w:pPr>%s</w:pPr>" % ppr if ppr else "", content)


def text_para(text, **kw):
    style = kw.pop("style", None)
    return para(run(text, **kw) if text else "", style=style)


def hyperlink(rid, text):
    return (
        '<w:hyperlink r:id="%s"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>%s</w:r></w:hyperlink>'
        % (rid, t(text))
    )


def picture(rid, name, cx, cy, pid):
    return (
        "<w:r><w:drawing>"
        '<wp:inline distT="0" distB="0" distL="0" distR="0">'
        '<wp:extent cx="%d" cy="%d"/><wp:effectExtent l="0" t="0" r="0" b="0"/>'
        '<wp:docPr id="%d" name="Picture %d" descr="%s"/>'
        '<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>'
        '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
        '<pic:pic><pic:nvPicPr><pic:cNvPr id="%d" name="%s"/><pic:cNvPicPr/></pic:nvPicPr>'
        '<pic:blipFill><a:blip r:embed="%s"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
        '<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>'
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"
        % (cx, cy, pid, pid, escape(name), pid, escape(name), rid, cx, cy)
    )


def cell(paragraphs, width, fill=None, span=1):
    tcpr = '<w:tcW w:w="%d" w:type="dxa"/>' % width
    if span > 1:
        tcpr += '<w:gridSpan w:val="%d"/>' % span
    if fill:
        tcpr += '<w:shd w:val="clear" w:color="auto" w:fill="%s"/>' % fill
    if isinstance(paragraphs, str):
        paragraphs = [paragraphs]
    return "<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>" % (tcpr, "".join(paragraphs) or para())


def row(cells, header=False):
    trpr = "<w:trPr><w:tblHeader/></w:trPr>" if header else ""
    return "<w:tr>%s%s</w:tr>" % (trpr, "".join(cells))


def table(rows, widths):
    grid = "".join('<w:gridCol w:w="%d"/>' % w for w in widths)
    return (
        '<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="%d" w:type="dxa"/>'
        '<w:tblLayout w:type="fixed"/>'
        '<w:tblCellMar><w:left w:w="0" w:type="dxa"/><w:right w:w="0" w:type="dxa"/></w:tblCellMar>'
        '<w:tblLook w:val="04A0" w:firstRow="1" w:lastRow="0" w:firstColumn="1" w:lastColumn="0" '
        'w:noHBand="0" w:noVBand="1"/></w:tblPr><w:tblGrid>%s</w:tblGrid>%s</w:tbl>'
        % (sum(widths), grid, "".join(rows))
    )


def question(code_and_label, note=None):
    """A shaded heading row's paragraphs: bold code and label, optional guidance line."""
    ps = [para(run(code_and_label, bold=True))]
    if note:
        ps.append(para(run(note, italic=True, size=18)))
    return ps


def answer_paras(value):
    """An answer cell's paragraphs from a plain string, a list of paragraph XML, or None."""
    if value is None or value == "":
        return [para()]
    if isinstance(value, list):
        return value
    return [para(run(line)) for line in value.split("\n")]


def qa_rows(items):
    """Heading/answer row pairs of a one-column question table."""
    rows = []
    for label, note, value in items:
        rows.append(row([cell(question(label, note), TABLE_WIDTH, QUESTION_FILL)]))
        rows.append(row([cell(answer_paras(value), TABLE_WIDTH)]))
    return rows


def composite(title, note, headers, widths, data, min_rows, numbered=False):
    """A titled table: title row, column-header row, data rows (at least `min_rows`)."""
    rows = [row([cell(question(title, note), sum(widths), QUESTION_FILL, span=len(widths))])]
    rows.append(row([cell(para(run(h, bold=True)), w, HEADER_FILL) for h, w in zip(headers, widths)], header=True))
    n = max(len(data), min_rows)
    for i in range(n):
        values = data[i] if i < len(data) else [""] * len(widths)
        cells = []
        for j, w in enumerate(widths):
            v = values[j] if j < len(values) else ""
            if numbered and j == 0:
                v = str(i + 1)
            cells.append(cell(answer_paras(v), w))
        rows.append(row(cells))
    return table(rows, widths)


# ------------------------------------------------------------------ the form


MATTER_QUESTIONS = [
    ("1", "Name of client", None),
    ("2", "Summary of matter and your department's role", "Please keep to about 150 words."),
    ("3", "Matter value", "Approximate value in local currency or USD, if it can be disclosed."),
    ("4", "Is this a cross-border matter? If so, which other jurisdictions were involved?", None),
    ("5", "Lead partner(s)", "Please give name, role and office."),
    ("6", "Other team members", None),
    ("7", "Other firms advising on the matter and their role", "One firm per line: name, role."),
    ("8", "Date of completion or current status", None),
    ("9", "Other information about this matter (e.g. links to press coverage)", None),
]


def matter_block(kind, n, letter, matter, lost_digit=None):
    heading = "%s Matter %d" % (kind, n)
    if matter and matter.get("title"):
        heading += ": " + matter["title"]
    rows = [row([cell(para(run(heading, bold=True, color="FFFFFF")), TABLE_WIDTH, MATTER_FILL)])]
    items = []
    for pos, label, note in MATTER_QUESTIONS:
        code = letter + pos
        if lost_digit == pos:
            code = letter  # the digit was lost when the form was edited
        if matter is None:
            value = [para(run(GUIDANCE, italic=True, color="7F7F7F"))] if pos == "2" else None
        else:
            value = matter.get(pos)
        items.append(("%s %s" % (code, label), note, value))
    rows += qa_rows(items)
    return table(rows, [TABLE_WIDTH]) + para()


def bullet(text, level=0):
    return para(run(text), numbered=level)


def build(filled):
    f = filled
    b = []
    b.append(text_para("Chambers and Partners", style="Title"))
    b.append(text_para("Submission form — Europe Guide 2026", style="Subtitle"))
    b.append(
        text_para(
            "Please complete one form per practice area. Answer in the row below each question; "
            "do not change the question numbering. Information in Section E is confidential and "
            "will not be published.",
            italic=True,
        )
    )

    # ---- A: preliminary information
    b.append(text_para("A: Preliminary information", style="Heading1"))
    b.append(
        table(
            qa_rows(
                [
                    ("A1 Firm name", None, "Kestrel Whitlow Sp.k." if f else None),
                    ("A2 Practice area", "As listed on the Chambers website.", "Banking & Finance" if f else None),
                    ("A3 Location (jurisdiction)", None, "Poland" if f else None),
                ]
            ),
            [TABLE_WIDTH],
        )
    )
    b.append(para())
    b.append(
        composite(
            "A4 Contact person(s) to arrange interviews",
            "The person our researchers should contact.",
            ["Name", "Email", "Telephone number"],
            [3200, 3638, 2800],
            [["Marta Wiśniewska", "marta.wisniewska@kestrelwhitlow.example", "+48 22 555 0142"]] if f else [],
            1,
        )
    )

    # ---- B: department information
    b.append(text_para("B: Department information", style="Heading1"))
    dept_rows = qa_rows([("B1 Department name", None, "Banking & Finance" if f else None)])
    # B2 and B3 carry a percentage column beside the answer.
    for code, label, value, pct in (
        ("B2", "Number of partners in the department", "9", "33%"),
        ("B3", "Number of other qualified lawyers in the department", "27", "52%"),
    ):
        dept_rows.append(
            row(
                [
                    cell(question("%s %s" % (code, label)), 7238, QUESTION_FILL),
                    cell(para(run("% women", bold=True)), 2400, QUESTION_FILL),
                ]
            )
        )
        dept_rows.append(
            row([cell(answer_paras(value if f else None), 7238), cell(answer_paras(pct if f else None), 2400)])
        )
    dept_rows += qa_rows([("B4 Languages spoken in the department", None, "Polish, English, German" if f else None)])
    b.append(table(dept_rows, [7238, 2400]))
    b.append(para())
    b.append(
        composite(
            "Head or Heads of Department",
            None,
            ["Name", "Email", "Telephone number"],
            [3200, 3638, 2800],
            [
                ["Tomasz Brzeziński", "tomasz.brzezinski@kestrelwhitlow.example", "+48 22 555 0101"],
                ["Helena Marsh", "helena.marsh@kestrelwhitlow.example", "+44 20 7946 0321"],
            ]
            if f
            else [],
            1,
        )
    )
    b.append(para())
    b.append(
        composite(
            "B8 Hires / Departures of partners in the last 12 months",
            None,
            ["Name", "Joined / Departed", "Joined from / Moved to"],
            [3200, 2438, 4000],
            [["Olga Pawlak", "Joined", "Harrow Lane LLP"], ["Daniel Reyes", "Left", "Ferncastle & Co"]] if f else [],
            2,
        )
    )
    b.append(para())
    lawyers = []
    if f:
        lawyers = [
            [
                "Tomasz Brzeziński",
                [
                    para(
                        run("Head of department. ")
                        + run("Led PLN 4bn of financings in 2025", bold=True)
                        + run(", including the Baltic Rail acquisition facilities.")
                    )
                ],
                "Y",
                "Y",
                "N",
            ],
            ["Helena Marsh", "Cross-border lending and restructuring; joined the Warsaw office in 2019.", "Y", "Y", "N"],
            ["Piotr Zieliński", "Acquisition finance for sponsors; acted on four of the matters below.", "Y", "N", "N"],
            ["Sandra Alexander", "Senior associate; real estate finance.", "N", "N", "N"],
            ["Anna Nowak", "", "Y", "", ""],
        ]
    b.append(
        composite(
            "B9 Information regarding Ranked and Unranked Lawyers",
            "List every lawyer you wish us to consider, ranked or not.",
            ["Name", "Comments / web link", "Partner Y/N", "Ranked Y/N", "Leaving the firm? Y/N"],
            [2400, 3838, 1100, 1100, 1200],
            lawyers,
            3,
        )
    )
    b.append(para())
    best = None
    if f:
        best = [
            para(
                run("The department is best known for ")
                + run("acquisition and project finance", bold=True)
                + run(" in Central and Eastern Europe:")
            ),
            bullet("lender-side work for the major Polish banks;"),
            bullet("sponsor-side leveraged finance,"),
            bullet("including unitranche and holdco PIK structures;", 1),
            bullet("restructuring of rail and energy portfolios."),
            para(run("More at ") + hyperlink("rIdFirm", "kestrelwhitlow.example/banking") + run(".")),
        ]
    b.append(table(qa_rows([("B10 What is the department best known for?", None, best)]), [TABLE_WIDTH]))

    # ---- C: feedback
    b.append(text_para("C: Feedback", style="Heading1"))
    b.append(
        table(
            qa_rows(
                [
                    ("C1 Which lawyers at other firms do you most respect in this area?", "Optional.", None),
                    (
                        "C2 Feedback on our coverage of your department last year",
                        "Optional; this will not be published.",
                        "We would welcome more weight on the restructuring market, where the team was busiest."
                        if f
                        else None,
                    ),
                ]
            ),
            [TABLE_WIDTH],
        )
    )

    # ---- D: publishable information
    b.append(text_para("D: Publishable information", style="Heading1"))
    pub_clients = (
        [
            ["", "Baltic Rail Leasing S.A.", "Y"],
            ["", "Vistula Energy Holdings", "N"],
            ["", "Northmoor Capital Partners", "Y"],
            ["", "Amberline Logistics", ""],
        ]
        if f
        else []
    )
    b.append(
        composite(
            "D0 Publishable clients",
            "Up to 10 key clients.",
            ["No.", "Name of Client", "New client? Y/N"],
            [900, 6738, 2000],
            pub_clients,
            5,
            numbered=True,
        )
    )
    b.append(para())
    pub = publishable_matters() if f else []
    for n in range(1, PUB_BLOCKS + 1):
        m = pub[n - 1] if n <= len(pub) else None
        lost = "5" if (f and n == 2) else ("6" if (not f and n == 1) else None)
        b.append(matter_block("Publishable", n, "D", m, lost))

    # ---- E: confidential information
    b.append(text_para("E: Confidential information", style="Heading1"))
    b.append(
        composite(
            "E0 Confidential clients",
            None,
            ["No.", "Name of Client", "New client? Y/N"],
            [900, 6738, 2000],
            [["", "Orion Mutual Insurance", "N"], ["", "Silverpine Family Office", "Y"]] if f else [],
            3,
            numbered=True,
        )
    )
    b.append(para())
    conf = confidential_matters() if f else []
    for n in range(1, CONF_BLOCKS + 1):
        m = conf[n - 1] if n <= len(conf) else None
        b.append(matter_block("Confidential", n, "E", m))
    b.append(text_para("Thank you for your submission.", italic=True))
    return "".join(b)


def publishable_matters():
    return [
        {
            "title": "Acquisition financing for Baltic Rail",
            "1": [para(run("Baltic Rail Leasing S.A.", bold=True, color=HOUSE_COLOUR))],
            "2": [
                para(
                    run("Advised Baltic Rail Leasing on the ")
                    + run("EUR 420m", bold=True)
                    + run(" facilities for its acquisition of a rolling-stock portfolio. Our role:")
                ),
                bullet("structuring the senior and mezzanine tranches;"),
                bullet("security over rolling stock in three jurisdictions."),
            ],
            "3": "EUR 420m",
            "4": "Yes - Lithuania, Latvia and Estonia",
            "5": "Tomasz Brzeziński (Partner, Banking and Finance, Warsaw)",
            "6": "Anna Nowak, Piotr Zieliński and Sandra Alexander",
            "7": "Harrow Lane LLP, counsel to the lenders\nFerncastle & Co, counsel to the sponsor",
            "8": "Completed March 2025. Start date: September 2024",
            "9": [
                para(run("The deal was shortlisted for a regional finance award.")),
                para(
                    run("“")
                    + hyperlink("rIdPress1", "Kestrel Whitlow guides Baltic Rail financing")
                    + run("”, The Lawyer, 3 May 2025")
                ),
            ],
        },
        {
            "title": "Refinancing of Vistula Energy",
            "1": "Vistula Energy Holdings",
            "2": [
                para(
                    run(
                        "Acted for Vistula Energy on the refinancing of its wind portfolio, the largest "
                        "renewables refinancing in Poland this year. Structure of the facilities:"
                    )
                ),
                para(picture("rIdImg1", "structure.png", 2286000, 1143000, 1)),
            ],
            "3": "PLN 1.2bn",
            "4": "No",
            "5": "Helena Marsh; Tomasz Brzeziński",
            "6": "Olga Pawlak (Senior Associate, Banking and Finance, Warsaw)",
            "7": "Northgate Legal, counsel to the arrangers",
            "8": "Ongoing",
            "9": "Client contact available on request.",
        },
        {
            "title": "Balkan portfolio acquisition",
            "1": "Northmoor Capital Partners",
            "2": "Advised Northmoor on the acquisition financing of a logistics portfolio across the Western Balkans.",
            "3": "Undisclosed",
            "4": "Yes. Bosnia and Herzegovina, Croatia and Serbia",
            "5": "Piotr Zieliński",
            "6": "Sandra Alexander & Tom Brandt",
            "7": "",
            "8": "Start date: 1.5.2025",
            "9": [para(hyperlink("rIdPress2", "Northmoor closes Balkan logistics deal") + run(", Legal Week, 12 June 2025"))],
        },
        {
            "1": "Amberline Logistics",
            "2": "Advised Amberline on an amendment and extension of its revolving credit facility.",
            "3": "EUR 60m",
            "4": "No",
            "5": "Anna Nowak",
            "6": "",
            "7": "",
            "8": "Signed July 2025",
            "9": "",
        },
    ]


def confidential_matters():
    return [
        {
            "title": "Project Heron",
            "1": "Orion Mutual Insurance",
            "2": "Advising Orion Mutual on a confidential portfolio sale and the related financing.",
            "3": "EUR 150m",
            "4": "No",
            "5": "Helena Marsh",
            "6": "Anna Nowak",
            "7": "",
            "8": "Signing expected Q1 2026",
            "9": "",
        },
        {
            "1": "Silverpine Family Office",
            "2": "Advised on a holdco financing for a family-office investment platform.",
            "3": "EUR 45m",
            "4": "Yes. Luxembourg and Cyprus",
            "5": "Piotr Zieliński",
            "6": "Sandra Alexander",
            "7": "Marlow Reed, counsel to the lender",
            "8": "Completed October 2025",
            "9": "",
        },
    ]


# ------------------------------------------------------------------ package parts


def png(width, height):
    """A small bar-chart picture."""
    bars = [(0x1F, 0x4E, 0x79), (0x2E, 0x75, 0xB6), (0x9D, 0xC3, 0xE6)]
    rows = b""
    for y in range(height):
        line = b"\x00"
        for x in range(width):
            band = x * 3 // width
            top = height - (band + 1) * height // 4
            line += bytes(bars[band]) if y >= top else b"\xff\xff\xff"
        rows += line

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


STYLES = (
    XML_DECL + '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial" '
    'w:eastAsia="Arial"/><w:sz w:val="20"/><w:szCs w:val="20"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>'
    '<w:pPrDefault><w:pPr><w:spacing w:after="60" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>'
    "</w:docDefaults>"
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>'
    '<w:next w:val="Normal"/><w:qFormat/><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="40"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/>'
    '<w:qFormat/><w:rPr><w:color w:val="595959"/><w:sz w:val="26"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
    '<w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/>'
    '<w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="28"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/>'
    '<w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="720"/></w:pPr></w:style>'
    '<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">'
    '<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/></w:style>'
    '<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/>'
    '<w:basedOn w:val="DefaultParagraphFont"/><w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>'
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
    '<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>'
    '<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>'
    "</w:tblCellMar></w:tblPr></w:style>"
    '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>'
    '<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
    '<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style>'
    "</w:styles>"
)

NUMBERING = (
    XML_DECL + '<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
    '<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>'
    '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="\u2022"/>'
    '<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>'
    '<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/>'
    '<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="1440" w:hanging="360"/></w:pPr></w:lvl>'
    "</w:abstractNum>"
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>'
)

SECT = (
    '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
    '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" w:footer="567" w:gutter="0"/>'
    "</w:sectPr>"
)


def package(body, filled):
    ct = (
        XML_DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        + ('<Default Extension="png" ContentType="image/png"/>' if filled else "")
        + '<Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        '<Override PartName="/word/styles.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
        '<Override PartName="/word/numbering.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>'
        '<Override PartName="/docProps/core.xml" '
        'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
        "</Types>"
    )
    root_rels = (
        XML_DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
        'Target="word/document.xml"/>'
        '<Relationship Id="rId2" '
        'Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" '
        'Target="docProps/core.xml"/></Relationships>'
    )
    rel = '<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%s" Target="%s"%s/>'
    doc_rels = [rel % ("rId1", "styles", "styles.xml", ""), rel % ("rId2", "numbering", "numbering.xml", "")]
    if filled:
        ext = ' TargetMode="External"'
        doc_rels += [
            rel % ("rIdFirm", "hyperlink", escape(FIRM_URL), ext),
            rel % ("rIdPress1", "hyperlink", escape(PRESS_URL), ext),
            rel % ("rIdPress2", "hyperlink", escape(PRESS2_URL), ext),
            rel % ("rIdImg1", "image", "media/image1.png", ""),
        ]
    doc_rels_xml = (
        XML_DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        + "".join(doc_rels)
        + "</Relationships>"
    )
    core = (
        XML_DECL + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
        "<dc:title>Chambers and Partners submission form</dc:title><dc:creator>Chambers and Partners</dc:creator>"
        '<dcterms:created xsi:type="dcterms:W3CDTF">2025-09-01T09:00:00Z</dcterms:created></cp:coreProperties>'
    )
    document = XML_DECL + "<w:document %s><w:body>%s%s</w:body></w:document>" % (W_NS, body, SECT)
    entries = [
        ("[Content_Types].xml", ct),
        ("_rels/.rels", root_rels),
        ("docProps/core.xml", core),
        ("word/document.xml", document),
        ("word/_rels/document.xml.rels", doc_rels_xml),
        ("word/styles.xml", STYLES),
        ("word/numbering.xml", NUMBERING),
    ]
    if filled:
        entries.append(("word/media/image1.png", png(96, 48)))
    return entries


def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2025, 9, 1, 9, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")
    os.makedirs(out, exist_ok=True)
    for name, filled in (("chambers_filled.docx", True), ("chambers_blank.docx", False)):
        write(os.path.join(out, name), package(build(filled), filled))
        print(os.path.normpath(os.path.join(out, name)))


if __name__ == "__main__":
    main()
