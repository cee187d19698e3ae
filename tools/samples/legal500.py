#!/usr/bin/env python3
"""Generates the current-form Legal 500 samples: a blank template and a filled copy.

Both are built from content controls tagged as the form tags them, with repeating
sections for contacts, heads, arrivals, clients, work highlights (with their nested
jurisdiction, people and firm rows) and lawyers beyond the fixed slots. All names,
firms and figures are fictional.

Usage: python3 tools/samples/legal500.py [output folder]   (default: samples/)
"""

import os
import sys
import zipfile
from xml.sax.saxutils import escape

NS = (
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
    'xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" '
    'mc:Ignorable="w14 w15"'
)
PLACEHOLDER = "Click or tap here to enter text."
PRACTICE_LIST = [
    "United Kingdom - Banking and finance",
    "United Kingdom - Corporate and M&A",
    "United Kingdom - Dispute resolution",
    "United Kingdom - Real estate",
    "United Kingdom - Shipping",
    "United Kingdom - Tax",
]
FULL_WIDTH = 9638


class Builder:
    """Keeps the control ids unique and the hyperlink relationships of one document."""

    def __init__(self):
        self.next_id = 1000
        self.links = []

    def new_id(self):
        self.next_id += 1
        return str(self.next_id)

    def link(self, url):
        rid = "rIdL%d" % (len(self.links) + 1)
        self.links.append((rid, url))
        return rid


def t(text):
    return '<w:t xml:space="preserve">%s</w:t>' % escape(text)


def run(text, bold=False, italic=False, style=None):
    props = ""
    if style:
        props += '<w:rStyle w:val="%s"/>' % style
    if bold:
        props += "<w:b/>"
    if italic:
        props += "<w:i/>"
    rpr = "<w:rPr>%s</w:rPr>" % props if props else ""
    return "<w:r>%s%s</w:r>" % (rpr, t(text))


def para(content="", style=None, bold=False):
    ppr = '<w:pPr><w:pStyle w:val="%s"/></w:pPr>' % style if style else ""
    if isinstance(content, str):
        content = run(content, bold=bold) if content else ""
    return "<w:p>%s%s</w:p>" % (ppr, content)


def rich_para(b, pieces):
    """pieces: text, ("b", text), ("i", text) or ("link", text, url)."""
    out = []
    for p in pieces:
        if isinstance(p, str):
            out.append(run(p))
        elif p[0] == "b":
            out.append(run(p[1], bold=True))
        elif p[0] == "i":
            out.append(run(p[1], italic=True))
        else:
            out.append(
                '<w:hyperlink r:id="%s"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>%s</w:r></w:hyperlink>'
                % (b.link(p[2]), t(p[1]))
            )
    return "<w:p>%s</w:p>" % "".join(out)


def sdt_pr(b, tag, extra=""):
    return '<w:sdtPr><w:tag w:val="%s"/><w:id w:val="%s"/>%s</w:sdtPr>' % (tag, b.new_id(), extra)


def text_control(b, tag, value, inline=False):
    """A plain-text control: inline in a paragraph, or a block holding one paragraph."""
    if value:
        pr, inner = sdt_pr(b, tag, "<w:text/>"), run(value)
    else:
        pr = sdt_pr(b, tag, "<w:showingPlcHdr/><w:text/>")
        inner = run(PLACEHOLDER, style="PlaceholderText")
    if inline:
        return "<w:sdt>%s<w:sdtContent>%s</w:sdtContent></w:sdt>" % (pr, inner)
    return "<w:sdt>%s<w:sdtContent><w:p>%s</w:p></w:sdtContent></w:sdt>" % (pr, inner)


def rich_control(b, tag, paragraphs):
    """A rich-text control holding whole paragraphs (already built), or its placeholder."""
    if paragraphs:
        return "<w:sdt>%s<w:sdtContent>%s</w:sdtContent></w:sdt>" % (sdt_pr(b, tag), "".join(paragraphs))
    return "<w:sdt>%s<w:sdtContent><w:p>%s</w:p></w:sdtContent></w:sdt>" % (
        sdt_pr(b, tag, "<w:showingPlcHdr/>"),
        run(PLACEHOLDER, style="PlaceholderText"),
    )


def dropdown(b, tag, value):
    items = '<w:listItem w:displayText="Choose an item." w:value=""/>' + "".join(
        '<w:listItem w:displayText="%s" w:value="%s"/>' % (escape(v, {'"': "&quot;"}), escape(v, {'"': "&quot;"}))
        for v in PRACTICE_LIST
    )
    plc = "" if value else "<w:showingPlcHdr/>"
    shown = run(value) if value else run("Choose an item.", style="PlaceholderText")
    pr = sdt_pr(b, tag, plc + "<w:dropDownList>%s</w:dropDownList>" % items)
    return "<w:sdt>%s<w:sdtContent><w:p>%s</w:p></w:sdtContent></w:sdt>" % (pr, shown)


def checkbox(b, tag, checked):
    pr = sdt_pr(
        b,
        tag,
        '<w14:checkbox><w14:checked w14:val="%d"/>'
        '<w14:checkedState w14:val="2612" w14:font="MS Gothic"/>'
        '<w14:uncheckedState w14:val="2610" w14:font="MS Gothic"/></w14:checkbox>' % (1 if checked else 0),
    )
    sym = "\u2612" if checked else "\u2610"
    return (
        '<w:sdt>%s<w:sdtContent><w:r><w:rPr><w:rFonts w:ascii="MS Gothic" w:eastAsia="MS Gothic" '
        'w:hAnsi="MS Gothic" w:hint="eastAsia"/></w:rPr>%s</w:r></w:sdtContent></w:sdt>' % (pr, t(sym))
    )


def cell(content, width, shade=None, span=1):
    props = '<w:tcW w:w="%d" w:type="dxa"/>' % width
    if span > 1:
        props += '<w:gridSpan w:val="%d"/>' % span
    if shade:
        props += '<w:shd w:val="clear" w:color="auto" w:fill="%s"/>' % shade
    if not content.startswith("<w:p") and not content.startswith("<w:sdt") and not content.startswith("<w:tbl"):
        content = para(content)
    return "<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>" % (props, content)


def table(widths, rows_xml):
    grid = "".join('<w:gridCol w:w="%d"/>' % w for w in widths)
    borders = "".join(
        '<w:%s w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/>' % s
        for s in ("top", "left", "bottom", "right", "insideH", "insideV")
    )
    return (
        '<w:tbl><w:tblPr><w:tblW w:w="%d" w:type="dxa"/><w:tblBorders>%s</w:tblBorders>'
        '<w:tblLook w:val="04A0"/></w:tblPr><w:tblGrid>%s</w:tblGrid>%s</w:tbl>'
        % (sum(widths), borders, grid, "".join(rows_xml))
    )


def row(cells_xml, header=False, hidden=False):
    props = ""
    if header:
        props += "<w:tblHeader/>"
    if hidden:
        props += "<w:hidden/>"
    trpr = "<w:trPr>%s</w:trPr>" % props if props else ""
    return "<w:tr>%s%s</w:tr>" % (trpr, "".join(cells_xml))


def item(b, content):
    return "<w:sdt>%s<w:sdtContent>%s</w:sdtContent></w:sdt>" % (
        '<w:sdtPr><w:id w:val="%s"/><w15:repeatingSectionItem/></w:sdtPr>' % b.new_id(),
        content,
    )


def repsec(b, tag, items_xml):
    return "<w:sdt>%s<w:sdtContent>%s</w:sdtContent></w:sdt>" % (
        sdt_pr(b, tag, "<w15:repeatingSection/>"),
        "".join(items_xml),
    )


def row_section(b, tag, headers, widths, records):
    """A table whose rows after the header are the items of a repeating section, ending in a hidden spacer."""
    head = row([cell(para(h, bold=True), w, "D9E2F3") for h, w in zip(headers, widths)], header=True)
    records = records or [[""] * len(headers)]
    items = [item(b, row([cell(para(v), w) for v, w in zip(r, widths)])) for r in records]
    spacer = item(b, row([cell(para(""), w) for w in widths], hidden=True))
    return table(widths, [head, repsec(b, tag, items + [spacer])])


def label_table(b, rows_spec):
    """Two-column question/answer table; answers are controls."""
    widths = [3400, FULL_WIDTH - 3400]
    rows = [row([cell(para(label, bold=True), widths[0], "F2F2F2"), cell(ctrl, widths[1])]) for label, ctrl in rows_spec]
    return table(widths, rows)


# ---- the form


def matter_item(b, kind, label, number, m):
    """One work highlight. `m` is a dict or None for a blank item."""
    m = m or {}
    k = kind
    header = label + (" %d" % number if number else "")
    if m.get("title"):
        header += ": " + m["title"]
    widths = [3400, FULL_WIDTH - 3400]
    desc = [rich_para(b, p) for p in m.get("description", [])]
    box = checkbox(b, "checkbox_%s_matter_cross_border" % k, m.get("cross", False))
    rows = [
        row([cell(para(header, bold=True), FULL_WIDTH, "B4C6E7", span=2)]),
        row([cell(para("Name of client", bold=True), widths[0], "F2F2F2"),
             cell(text_control(b, "input_%s_matter_name_repeatable" % k, m.get("client")), widths[1])]),
        row([cell(para("Industry sector", bold=True), widths[0], "F2F2F2"),
             cell(text_control(b, "input_%s_matter_industry_repeatable" % k, m.get("industry")), widths[1])]),
        row([cell(para("Summary of matter and your firm's role", bold=True), widths[0], "F2F2F2"),
             cell(rich_control(b, "input_%s_matter_description_repeatable" % k, desc), widths[1])]),
        row([cell(para("Deal value", bold=True), widths[0], "F2F2F2"),
             cell(text_control(b, "input_%s_matter_deal_value_repeatable" % k, m.get("value")), widths[1])]),
        row([cell(para("Cross-border?", bold=True), widths[0], "F2F2F2"),
             cell("<w:p>%s%s</w:p>" % (box, run(" Yes")), widths[1])]),
        row([cell(para("Start date", bold=True), widths[0], "F2F2F2"),
             cell(text_control(b, "input_%s_matter_start_date_repeatable" % k, m.get("start")), widths[1])]),
        row([cell(para("End date", bold=True), widths[0], "F2F2F2"),
             cell(text_control(b, "input_%s_matter_end_date_repeatable" % k, m.get("end")), widths[1])]),
    ]
    person_w = [3600, 2800, FULL_WIDTH - 6400]
    firm_w = [3600, 3000, FULL_WIDTH - 6600]
    parts = [
        table(widths, rows),
        para("Jurisdictions involved", bold=True),
        row_section(b, "table_%s_matter_jurisdiction_repeatable" % k, ["Jurisdiction"], [FULL_WIDTH],
                    [[j] for j in m.get("juris", [])]),
        para("Lead partner(s)", bold=True),
        row_section(b, "table_%s_matter_lead_partner_repeatable" % k, ["Name", "Office", "Practice area"], person_w,
                    m.get("lead", [])),
        para("Other key team members", bold=True),
        row_section(b, "table_%s_matter_other_key_team_members_repeatable" % k,
                    ["Name", "Office", "Practice area"], person_w, m.get("team", [])),
        para("Other firms advising on the matter", bold=True),
        row_section(b, "table_%s_matter_other_firms_advising_members_repeatable" % k,
                    ["Firm name", "Role details", "Advising"], firm_w, m.get("firms", [])),
        para(""),
    ]
    return item(b, "".join(parts))


def matter_section(b, kind, label, matters):
    items = [matter_item(b, kind, label, i + 1 if matters else 1, m) for i, m in enumerate(matters or [None])]
    return repsec(b, "section_%s_matters" % kind, items)


def lawyer_table(b, tags, person, ranked=True):
    p = person or {}
    supporting = [rich_para(b, x) for x in p.get("supporting", [])]
    rows = [("Name", text_control(b, tags["name"], p.get("name"))),
            ("Location", text_control(b, tags["location"], p.get("location")))]
    if ranked:
        rows.append(("Ranked in the previous edition?", text_control(b, tags["ranked_prev"], p.get("ranked_prev"))))
    rows.append(("Supporting information", rich_control(b, tags["supporting"], supporting)))
    return label_table(b, rows)


def lawyer_tier(b, title, fixed_tags, repeat_tags, people, ranked):
    out = [para(title, style="Heading2")]
    people = list(people or [])
    for tags in fixed_tags:
        out.append(lawyer_table(b, tags, people.pop(0) if people else None, ranked))
        out.append(para(""))
    items = [item(b, lawyer_table(b, repeat_tags, p, ranked) + para("")) for p in (people or [None])]
    out.append(repsec(b, "section_" + repeat_tags["name"].replace("_name_repeatable", ""), items))
    return "".join(out)


def slot(prefix, location=None):
    return {
        "name": prefix + "_name",
        "location": location or prefix + "_location",
        "ranked_prev": prefix + "_ranked_in_previous",
        "supporting": prefix + "_supporting_info",
    }


def repeat_slot(prefix):
    return {k: v + "_repeatable" for k, v in slot(prefix).items()}


def body(b, d):
    d = d or {}
    out = [
        para("Legal 500 Submission Form", style="Title"),
        para("Please complete one form per practice area. Fields left blank are treated as not applicable.",
             style="Subtitle"),
        para("Section A: Firm and practice area", style="Heading1"),
        label_table(b, [
            ("Firm name", text_control(b, "input_firm_name", d.get("firm"))),
            ("Country", text_control(b, "input_country", d.get("country"))),
            ("Practice area (select from the list)", dropdown(b, "dropdown_practice_area", d.get("practice_list"))),
            ("Practice area not listed? Enter it here", text_control(b, "input_practice_area", d.get("practice_text"))),
        ]),
        para("Contact details for this submission", bold=True),
        row_section(b, "table_contact_details", ["Name", "Job title", "Email", "Telephone"],
                    [2600, 2400, 2800, FULL_WIDTH - 7800], d.get("contact", [])),
        para("Section B: Department information", style="Heading1"),
        label_table(b, [
            ("Department / team name", text_control(b, "input_team_name", d.get("team"))),
            ("Number of partners", text_control(b, "input_num_partners", d.get("partners"))),
            ("Number of other lawyers", text_control(b, "input_num_non_partners", d.get("others"))),
        ]),
        para("Heads of team", bold=True),
        row_section(b, "table_heads", ["Name", "Location"], [5000, FULL_WIDTH - 5000], d.get("heads", [])),
        para("Significant arrivals and departures in the past 12 months", bold=True),
        row_section(b, "table_significant_arrivals", ["Name", "Position", "Joined / departed", "From / to firm", "Date"],
                    [2400, 1800, 1700, 2200, FULL_WIDTH - 8100], d.get("arrivals", [])),
        para("What sets the practice apart?", bold=True),
        rich_control(b, "input_practice_differentiator", [rich_para(b, p) for p in d.get("differentiator", [])]),
        para("Initiatives and innovation", bold=True),
        rich_control(b, "input_initiatives_innovation", [rich_para(b, p) for p in d.get("initiatives", [])]),
        para("Feedback on our rankings and coverage", bold=True),
        rich_control(b, "input_rankings_feedback", [rich_para(b, p) for p in d.get("feedback", [])]),
        para("Section C: Clients", style="Heading1"),
        para("Publishable clients", bold=True),
        row_section(b, "table_publishable_clients", ["Client name", "New client?"], [6800, FULL_WIDTH - 6800],
                    d.get("clients_pub", [])),
        para("Non-publishable clients", bold=True),
        row_section(b, "table_non_publishable_clients", ["Client name", "New client?"], [6800, FULL_WIDTH - 6800],
                    d.get("clients_conf", [])),
        para("Section D: Work highlights", style="Heading1"),
        para("Publishable work highlights", style="Heading2"),
        matter_section(b, "publishable", "Publishable matter", d.get("matters_pub")),
        para("Non-publishable work highlights", style="Heading2"),
        matter_section(b, "non_publishable", "Non-publishable matter", d.get("matters_conf")),
        para("Section E: Individual nominations", style="Heading1"),
        lawyer_tier(b, "Leading partners",
                    [slot("input_leading_individual_1"),
                     slot("input_leading_individual_2", "leading_individual_2_location")],
                    repeat_slot("input_leading_individual_3"), d.get("leading"), True),
        lawyer_tier(b, "Next-generation partners", [slot("input_next_gen_partner_1")],
                    repeat_slot("input_next_gen_partner_2"), d.get("next_gen"), False),
        lawyer_tier(b, "Leading associates", [slot("rising_star_1")], repeat_slot("rising_star_2"),
                    d.get("rising"), False),
    ]
    return "".join(out)


FILLED = {
    "firm": "Harrowgate Lisle LLP",
    "country": "United Kingdom",
    "practice_list": "United Kingdom - Banking and finance",
    "contact": [["Priya Oduya", "Business Development Manager", "p.oduya@harrowgate-lisle.example",
                 "+44 20 7946 0321"]],
    "team": "Banking and Finance",
    "partners": "14",
    "others": "38",
    "heads": [["Mara Voss", "London"], ["Tobias Reinholt", "Manchester"]],
    "arrivals": [["Celine Adebayo", "Partner", "Joined", "Brackwell & Finch", "March 2026"],
                 ["Owen Prater", "Counsel", "Left", "Strand Meridian LLP", "June 2026"]],
    "differentiator": [
        ["The team combines ", ("b", "lender-side depth"), " with a growing borrower practice."],
        [("i", "Fund finance"), " and sustainability-linked lending are our fastest-growing areas."],
    ],
    "initiatives": [["We launched a shared drafting platform with two clearing banks in 2026."]],
    "feedback": [["We would welcome separate coverage of fund finance."]],
    "clients_pub": [["Bank of Leith plc", "Yes"], ["Northmoor Capital Partners", "No"],
                    ["Ardent Shipping Finance Ltd", "Yes"]],
    "clients_conf": [["A European infrastructure fund", "No"], ["A Nordic pension manager", "Yes"]],
    "matters_pub": [
        {
            "title": "Refinancing of the Delta portfolio",
            "client": "Bank of Leith plc",
            "industry": "Financial services",
            "description": [
                ["Advised ", ("b", "Bank of Leith"), " as agent on the £420m refinancing of a logistics portfolio."],
                ["The deal closed in eleven weeks; see the ",
                 ("link", "client announcement", "https://news.example.com/delta-refinancing"), "."],
                ["Press coverage: ", ("link", "Lending Weekly", "https://lendingweekly.example.com/2026/delta")],
            ],
            "value": "£420m",
            "cross": True,
            "start": "January 2026",
            "end": "April 2026",
            "juris": ["United Kingdom", "Netherlands"],
            "lead": [["Mara Voss", "London", "Banking"]],
            "team": [["Celine Adebayo", "London", "Finance"], ["Hugo Brandt", "Manchester", "Real Estate"]],
            "firms": [["Kessler Partners", "counsel", "Northmoor Capital Partners"],
                      ["Van Dalen Advocaten", "local counsel", ""]],
        },
        {
            "title": "Fund finance facility",
            "client": "Northmoor Capital Partners",
            "industry": "Private equity",
            "description": [["Acted for the sponsor on a ", ("i", "subscription line"), " for its fourth fund."]],
            "value": "€150m",
            "start": "May 2026",
            "end": "Ongoing",
            "lead": [["Tobias Reinholt", "Manchester", "Fund finance"]],
        },
        {
            "title": "Ship finance restructuring",
            "client": "Ardent Shipping Finance Ltd",
            "industry": "Shipping",
            "description": [["Restructured a fleet loan across three jurisdictions."],
                            [("link", "https://maritime.example.org/ardent", "https://maritime.example.org/ardent")]],
            "value": "$95m",
            "cross": True,
            "juris": ["Norway"],
            "lead": [["Mara Voss", "London", "Banking"]],
            "firms": [["Halden & Roe LLP", "counsel", "Brightwater Holdings"]],
        },
    ],
    "matters_conf": [
        {
            "title": "Acquisition financing",
            "client": "A European infrastructure fund",
            "industry": "Infrastructure",
            "description": [["Advised the lenders on the ", ("b", "acquisition financing"), " of a regional airport."]],
            "value": "Confidential",
            "start": "2025",
            "end": "2026",
            "lead": [["Celine Adebayo", "London", "Finance"]],
        },
        {
            "title": "",
            "client": "A Nordic pension manager",
            "industry": "Pensions",
            "description": [["Advised on a confidential bilateral facility."]],
            "cross": True,
            "juris": ["Sweden", "Denmark"],
            "team": [["Ines Marlow", "London", "Tax"]],
        },
    ],
    "leading": [
        {"name": "Mara Voss", "location": "London", "ranked_prev": "Yes",
         "supporting": [["Leads the lender-side practice; ", ("b", "twenty years"), " of acquisition finance."]]},
        {"name": "Tobias Reinholt", "location": "Manchester", "ranked_prev": "No",
         "supporting": [["Built the fund finance offering in the North."]]},
        {"name": "Celine Adebayo", "location": "London", "ranked_prev": "No",
         "supporting": [["Joined in March 2026 from Brackwell & Finch."]]},
        {"name": "Elias Grant Jr.", "location": "London", "ranked_prev": "Yes",
         "supporting": [["Restructuring specialist."]]},
    ],
    "next_gen": [
        {"name": "Hugo Brandt", "location": "Manchester", "supporting": [["Real estate finance."]]},
        {"name": "Ines Marlow", "location": "London", "supporting": [["Tax structuring of facilities."]]},
    ],
    "rising": [
        {"name": "Lena Okafor", "location": "London", "supporting": [["Senior associate in the shipping team."]]},
    ],
}


STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/>
<w:sz w:val="21"/><w:szCs w:val="21"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>
<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>
<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:qFormat/>
<w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="40"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/>
<w:rPr><w:i/><w:color w:val="595959"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:qFormat/>
<w:pPr><w:keepNext/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr>
<w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="30"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:qFormat/>
<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="80"/><w:outlineLvl w:val="1"/></w:pPr>
<w:rPr><w:b/><w:color w:val="2F5496"/><w:sz w:val="25"/></w:rPr></w:style>
<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/></w:style>
<w:style w:type="character" w:styleId="PlaceholderText"><w:name w:val="Placeholder Text"/>
<w:rPr><w:color w:val="808080"/></w:rPr></w:style>
<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/>
<w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>
<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>
<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>
<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>
</w:styles>
"""

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>
<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
</Types>
"""

PKG_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
</Relationships>
"""

SETTINGS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:defaultTabStop w:val="709"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>
</w:settings>
"""

CORE = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<dc:title>Legal 500 Submission Form</dc:title><dc:creator>Quorvane samples</dc:creator>
<dcterms:created xsi:type="dcterms:W3CDTF">2026-01-05T09:00:00Z</dcterms:created>
</cp:coreProperties>
"""


def build(path, data):
    b = Builder()
    content = body(b, data)
    doc = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        "<w:document %s><w:body>%s<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" w:footer="567" w:gutter="0"/>'
        "</w:sectPr></w:body></w:document>" % (NS, content)
    )
    rels = [
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
        'Target="styles.xml"/>',
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" '
        'Target="settings.xml"/>',
    ] + [
        '<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" '
        'Target="%s" TargetMode="External"/>' % (rid, escape(url))
        for rid, url in b.links
    ]
    doc_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
        % "".join(rels)
    )
    entries = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", PKG_RELS),
        ("docProps/core.xml", CORE),
        ("word/document.xml", doc),
        ("word/_rels/document.xml.rels", doc_rels),
        ("word/styles.xml", STYLES),
        ("word/settings.xml", SETTINGS),
    ]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 5, 9, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")
    os.makedirs(out, exist_ok=True)
    build(os.path.join(out, "legal500_blank.docx"), None)
    build(os.path.join(out, "legal500_filled.docx"), FILLED)


if __name__ == "__main__":
    main()
