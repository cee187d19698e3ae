#!/usr/bin/env python3
"""Builds the older, table-based Legal 500 submission form: a blank template and a
copy filled with fictional data.

    python3 tools/samples/legal500_old.py [OUTPUT_DIR]   (default: samples/)

Writes legal500_old_blank.docx and legal500_old_filled.docx. Standard library only.
"""
import os
import sys
import zipfile
from xml.sax.saxutils import escape

W_NS = (
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
    'xmlns:v="urn:schemas-microsoft-com:vml" '
    'xmlns:o="urn:schemas-microsoft-com:office:office" '
    'xmlns:w10="urn:schemas-microsoft-com:office:word"'
)
PAGE_WIDTH = 9600  # twentieths of a point inside the margins

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    '<Override PartName="/docProps/core.xml" '
    'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '</Types>'
)
PKG_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="word/document.xml"/>'
    '<Relationship Id="rId2" '
    'Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" '
    'Target="docProps/core.xml"/>'
    '</Relationships>'
)
STYLES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
    '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
    '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial"/>'
    '<w:sz w:val="20"/></w:rPr></w:rPrDefault>'
    '<w:pPrDefault><w:pPr><w:spacing w:after="80"/></w:pPr></w:pPrDefault></w:docDefaults>'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>'
    '<w:pPr><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr>'
    '<w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="32"/></w:rPr></w:style>'
    '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>'
    '<w:pPr><w:spacing w:before="200" w:after="80"/><w:outlineLvl w:val="1"/></w:pPr>'
    '<w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="24"/></w:rPr></w:style>'
    '<w:style w:type="character" w:styleId="PlaceholderText"><w:name w:val="Placeholder Text"/>'
    '<w:rPr><w:color w:val="808080"/></w:rPr></w:style>'
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
    '<w:tblPr><w:tblCellMar><w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>'
    '</w:tblCellMar></w:tblPr></w:style>'
    '</w:styles>'
)


def core_props(title):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
        '<cp:coreProperties '
        'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
        '<dc:title>%s</dc:title><dc:creator>Quorvane samples</dc:creator>'
        '<dcterms:created xsi:type="dcterms:W3CDTF">2025-01-06T09:00:00Z</dcterms:created>'
        '</cp:coreProperties>' % escape(title)
    )


def run(text, bold=False, italic=False, color=None):
    props = ''
    if bold:
        props += '<w:b/>'
    if italic:
        props += '<w:i/>'
    if color:
        props += '<w:color w:val="%s"/>' % color
    rpr = '<w:rPr>%s</w:rPr>' % props if props else ''
    parts = text.split('\n')
    out = ''
    for i, line in enumerate(parts):
        out += '<w:r>%s%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, '<w:br/>' if i else '', escape(line))
    return out


def para(text='', style=None, bold=False, italic=False, color=None, extra_runs=''):
    ppr = '<w:pPr><w:pStyle w:val="%s"/></w:pPr>' % style if style else ''
    body = run(text, bold, italic, color) if text else ''
    return '<w:p>%s%s%s</w:p>' % (ppr, body, extra_runs)


def hyperlink_para(prefix, rid, shown):
    link = ('<w:hyperlink r:id="%s"><w:r><w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr>'
            '<w:t xml:space="preserve">%s</w:t></w:r></w:hyperlink>' % (rid, escape(shown)))
    return '<w:p>%s%s</w:p>' % (run(prefix) if prefix else '', link)


def textbox(shape_id, text=''):
    """A VML text box anchored in the current paragraph."""
    inner = para(text) if text else para()
    return ('<w:r><w:pict><v:rect id="%s" style="width:240pt;height:22pt" strokecolor="#7f7f7f">'
            '<v:textbox><w:txbxContent>%s</w:txbxContent></v:textbox></v:rect></w:pict></w:r>' % (shape_id, inner))


def cell(content, width, span=1, shade=None):
    """content: text, or a list of ready paragraphs."""
    if isinstance(content, list):
        paras = ''.join(content) or para()
    else:
        paras = ''.join(para(line) for line in content.split('\n\n')) if content else para()
    tcpr = '<w:tcW w:w="%d" w:type="dxa"/>' % width
    if span > 1:
        tcpr += '<w:gridSpan w:val="%d"/>' % span
    if shade:
        tcpr += '<w:shd w:val="clear" w:color="auto" w:fill="%s"/>' % shade
    return '<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>' % (tcpr, paras)


def table(rows, ncols):
    """rows: lists of cells; a cell is content or (content, span, shade). The last cell
    of a short row spans the remaining grid columns."""
    col = PAGE_WIDTH // ncols
    out = ['<w:tbl><w:tblPr><w:tblW w:w="%d" w:type="dxa"/><w:tblBorders>' % (col * ncols)]
    for side in ('top', 'left', 'bottom', 'right', 'insideH', 'insideV'):
        out.append('<w:%s w:val="single" w:sz="4" w:space="0" w:color="808080"/>' % side)
    out.append('</w:tblBorders><w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid>')
    out.append('<w:gridCol w:w="%d"/>' % col * ncols)
    out.append('</w:tblGrid>')
    for r in rows:
        out.append('<w:tr>')
        used = 0
        for i, c in enumerate(r):
            content, span, shade = (c if isinstance(c, tuple) else (c, 1, None))
            if i == len(r) - 1:
                span = ncols - used
            out.append(cell(content, col * span, span, shade))
            used += span
        out.append('</w:tr>')
    out.append('</w:tbl>')
    return ''.join(out)


HEAD = 'D9E2F3'
LABEL = 'F2F2F2'


def hdr(text):
    return (text, 1, HEAD)


def lab(text):
    return (text, 1, LABEL)


def write_docx(path, body, rels_extra='', title='Legal 500 submission'):
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document %s><w:body>%s'
           '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
           '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" '
           'w:footer="567" w:gutter="0"/></w:sectPr></w:body></w:document>' % (W_NS, body))
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
            'Target="styles.xml"/>%s</Relationships>' % rels_extra)
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    fixed = (2025, 1, 6, 9, 0, 0)  # stable bytes from run to run
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in (('[Content_Types].xml', CONTENT_TYPES), ('_rels/.rels', PKG_RELS),
                           ('word/document.xml', doc), ('word/_rels/document.xml.rels', rels),
                           ('word/styles.xml', STYLES), ('docProps/core.xml', core_props(title))):
            info = zipfile.ZipInfo(name, fixed)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode('utf-8'))


# ---------------------------------------------------------------- the form

PRACTICE_AREAS = ['Banking and finance', 'Corporate and M&A', 'Dispute resolution', 'Employment',
                  'Real estate', 'Tax']


def practice_dropdown(value=None):
    items = ''.join('<w:listItem w:displayText="%s" w:value="%s"/>' % (escape(p), escape(p))
                    for p in PRACTICE_AREAS)
    if value:
        pr_extra, content = '', run(value)
    else:
        pr_extra = '<w:showingPlcHdr/>'
        content = ('<w:r><w:rPr><w:rStyle w:val="PlaceholderText"/></w:rPr>'
                   '<w:t>Select practice area here</w:t></w:r>')
    return ('<w:sdt><w:sdtPr><w:alias w:val="Practice area"/><w:id w:val="401"/>%s'
            '<w:dropDownList><w:listItem w:displayText="Select practice area here" w:value=""/>%s'
            '</w:dropDownList></w:sdtPr><w:sdtContent>%s</w:sdtContent></w:sdt>' % (pr_extra, items, content))


def lawyer_block(heading, ranked, person=None):
    person = person or {}
    labels = [lab('Name'), lab('Location')] + ([lab('Ranked in the previous edition? (Y/N)')] if ranked else [])
    answers = [person.get('name', ''), person.get('location', '')] + ([person.get('ranked_prev', '')] if ranked else [])
    ncols = 3 if ranked else 2
    support = person.get('supporting', [])
    return table([
        [hdr(heading)],
        labels,
        answers,
        [lab('Supporting information (why this lawyer stands out, key work this year)')],
        [[para(p) for p in support] if support else ''],
    ], ncols)


def people_rows(people):
    return [list(p) for p in people] or [['', '', '']]


def matter_block(heading, m=None):
    m = m or {}
    desc = m.get('description') or [
        "Please describe your team's role in the matter, the work done and why it was significant."]
    juris = m.get('jurisdictions') or ['', '']
    cross = 'Was it cross-border?' + ('   ' + m['cross'] if m.get('cross') else '')
    rows = [
        [hdr(heading)],
        [lab('Name of client'), lab('Industry sector')],
        [m.get('client', ''), m.get('industry', '')],
        [lab('Matter summary')],
        [[para(p, italic=not m.get('description')) for p in desc]],
        [lab('Deal value'), m.get('value', '')],
        [lab(cross)],
        [lab('Jurisdictions involved (one per row)')],
    ]
    rows += [[j] for j in juris]
    rows += [[lab('Lead partner')], [lab('Name'), lab('Office'), lab('Practice area')]]
    rows += people_rows(m.get('lead', []))
    rows += [[lab('Other key team members')], [lab('Name'), lab('Office'), lab('Practice area')]]
    rows += people_rows(m.get('team', []))
    rows += [[lab('Other firms advising')], [lab('Firm name'), lab('Role details'), lab('Advising')]]
    rows += people_rows(m.get('firms', []))
    rows += [[lab('Start date'), lab('End date (or current status)')],
             [m.get('start', ''), m.get('end', '')]]
    return table(rows, 3)


def list_rows(items, width, blanks):
    rows = [list(i) for i in items]
    if not rows:
        rows = [[''] * width for _ in range(blanks)]
    return rows


def build(data=None):
    d = data or {}
    b = []
    b.append(para('The Legal 500 – Submission form', 'Heading1'))
    b.append(para('Please complete one form per practice area and return it by the deadline given in '
                  'your research schedule. Answers go into the tables below each question.', italic=True))
    b.append(para('Practice area: ', extra_runs=practice_dropdown(d.get('practice_area'))))
    b.append(para('If your practice area is not in the list, type in this box: ',
                  extra_runs=textbox('practice_box', d.get('practice_text', ''))))
    b.append(para('Country: ', extra_runs=textbox('country_box', d.get('country', ''))))

    b.append(para('A. Firm details', 'Heading2'))
    b.append(para('Firm Name'))
    b.append(table([[d.get('firm', '')]], 1))
    b.append(para('Contact details (the person we should contact about this submission)'))
    contact = d.get('contact', ['', '', '', ''])
    b.append(table([[lab('Name'), lab('Job title'), lab('Email'), lab('Phone')], contact,
                    ['', '', '', ''], ['', '', '', '']], 4))

    b.append(para('B. Department details', 'Heading2'))
    b.append(para('Team or Department Name'))
    b.append(table([[d.get('team', '')]], 1))
    b.append(para('Head(s) of Team'))
    b.append(table([[lab('Name'), lab('Location')]] + list_rows(d.get('heads', []), 2, 2), 2))
    b.append(para('Team size'))
    nums = d.get('numbers', ['', ''])
    b.append(table([[lab('Number of PARTNERS in the team'), nums[0], '', lab('Number of other lawyers'),
                     nums[1]]], 5))
    b.append(para('Department information: what sets your practice apart from your competitors?'))
    b.append(table([[[para(p) for p in d['apart']] if d.get('apart') else
                     'We recommend that you include specific examples rather than general statements.']], 1))
    b.append(para('Initiatives and innovation'))
    b.append(table([[[para(p) for p in d['initiatives']] if d.get('initiatives') else
                     'This may include initiatives in technology, pricing, diversity or pro bono.']], 1))
    b.append(para('Feedback: what do you think of our existing rankings of your team?'))
    b.append(table([[[para(p) for p in d['feedback']] if d.get('feedback') else '']], 1))

    b.append(para('C. Active key clients', 'Heading2'))
    instruction = [('Right-click to add more rows', 2, None)]
    b.append(para('Active key clients – publishable clients'))
    b.append(table([[lab('Client name'), lab('New client? (Yes/No)')]] +
                   list_rows(d.get('clients_pub', []), 2, 3) + [instruction], 2))
    b.append(para('Active key clients – non-publishable clients'))
    b.append(table([[lab('Client name'), lab('New client? (Yes/No)')]] +
                   list_rows(d.get('clients_conf', []), 2, 3) + [instruction], 2))
    b.append(para('Significant arrivals and departures in the last 12 months'))
    b.append(table([[lab('Name (English)'), lab('Position'), lab('Joined / left'),
                     lab('Firm joined from / left for'), lab('Date')]] +
                   list_rows(d.get('hires', []), 5, 2), 5))

    b.append(para('D. Individual nominations', 'Heading2'))
    b.append(para('Leading partners'))
    leading = d.get('leading', [])
    for i in range(max(2, len(leading))):
        b.append(lawyer_block('Partner: leading partner %d' % (i + 1), True,
                              leading[i] if i < len(leading) else None))
        b.append(para())
    b.append(para('Next generation partners'))
    nextgen = d.get('next_gen', [])
    for i in range(max(1, len(nextgen))):
        b.append(lawyer_block('Partner: next generation partner %d' % (i + 1), False,
                              nextgen[i] if i < len(nextgen) else None))
        b.append(para())
    b.append(para('Leading associates'))
    assoc = d.get('associates', [])
    for i in range(max(1, len(assoc))):
        b.append(lawyer_block('Associate: leading associate %d' % (i + 1), False,
                              assoc[i] if i < len(assoc) else None))
        b.append(para())

    b.append(para('E. Work highlights', 'Heading2'))
    pub = d.get('matters_pub', [])
    for i, m in enumerate(pub or [None]):
        if i:
            b.append('<w:p><w:r><w:br w:type="page"/></w:r></w:p>')
        heading = 'Publishable matter' + (' %d: %s' % (i + 1, m['title']) if m else '')
        b.append(matter_block(heading, m))
    b.append('<w:p><w:r><w:br w:type="page"/></w:r></w:p>')
    conf = d.get('matters_conf', [])
    for i, m in enumerate(conf or [None]):
        if i:
            b.append('<w:p><w:r><w:br w:type="page"/></w:r></w:p>')
        heading = 'Non-publishable matter' + (' %d: %s' % (i + 1, m['title']) if m else '')
        b.append(matter_block(heading, m))
    b.append(para('Thank you for your submission.', italic=True))
    return ''.join(b)


FILLED = {
    'practice_area': 'Banking and finance',
    'country': 'United Kingdom',
    'firm': 'Northgate Abernethy LLP',
    'contact': ['Imogen Farrant', 'Head of Business Development', 'imogen.farrant@northgate-abernethy.example',
                '+44 20 7946 0182'],
    'team': 'Banking and Finance',
    'heads': [['Rowan Castellane', 'London'], ['Priya Oduya', 'Manchester']],
    'numbers': ['14', '38'],
    'apart': ['We act for lenders and borrowers on the full range of leveraged and real estate finance.',
              'Our team closed 62 transactions this year, 40% of them cross-border.'],
    'initiatives': ['We built a closing-checklist tool that cut signing times by a third.'],
    'feedback': ['We would welcome coverage of our growing fund finance practice.'],
    'clients_pub': [['Halvorsen Capital Partners', 'Yes'], ['Brightwater Holdings plc', 'No'],
                    ['Meridian Infrastructure Fund', 'No'], ['Larkspur Retail Group', 'Yes']],
    'clients_conf': [['A European sovereign wealth fund', 'No'], ['A UK clearing bank', 'Yes']],
    'hires': [['Tomasz Wielgosz', 'Partner', 'Joined', 'Kessler Partners', 'March 2024']],
    'leading': [
        {'name': 'Rowan Castellane', 'location': 'London', 'ranked_prev': 'Yes',
         'supporting': ['Led the £1.2bn refinancing of the Meridian toll-road portfolio.',
                        'Advises three of the five largest UK clearing banks.']},
        {'name': 'Priya Oduya', 'location': 'Manchester', 'ranked_prev': 'No',
         'supporting': ['Acted for Larkspur Retail Group on its first sustainability-linked loan.']},
        {'name': 'Edmund Hartigan', 'location': 'London', 'ranked_prev': 'No',
         'supporting': ['Fund finance specialist; subscription lines for eleven new funds.']},
    ],
    'next_gen': [
        {'name': 'Selina Marchetti', 'location': 'London',
         'supporting': ['Ran the lender side of the Brightwater bond refinancing.']},
    ],
    'associates': [
        {'name': 'Kwame Asante-Reid', 'location': 'London',
         'supporting': ['Managing associate on most of the team’s real estate finance work.']},
    ],
    'matters_pub': [
        {'title': 'Refinancing of the Meridian toll-road portfolio', 'client': 'Meridian Infrastructure Fund',
         'industry': 'Infrastructure',
         'description': ['Advised Meridian on the £1.2bn refinancing of its toll-road portfolio.',
                         'The deal combined bank debt with a private placement across four countries.'],
         'value': '£1.2bn', 'cross': 'Yes', 'jurisdictions': ['United Kingdom', 'France', 'Spain'],
         'lead': [('Rowan Castellane', 'London', 'Banking')],
         'team': [('Kwame Asante-Reid', 'London', 'Banking'), ('Selina Marchetti', 'London', 'Finance')],
         'firms': [('Halden & Roe LLP', 'counsel', 'Brightwater Holdings'), ('Kessler Partners', '', '')],
         'start': 'February 2024', 'end': 'September 2024'},
        {'title': 'Sustainability-linked revolving facility', 'client': 'Larkspur Retail Group',
         'industry': 'Retail',
         'description': ['Acted for Larkspur on a £300m sustainability-linked revolving credit facility.'],
         'value': '£300m', 'cross': 'No', 'jurisdictions': ['', ''],
         'lead': [('Priya Oduya', 'Manchester', 'Banking')],
         'team': [],
         'firms': [('Vance Ortiz', 'acting', 'Meridian')],
         'start': 'May 2024', 'end': 'Ongoing'},
    ],
    'matters_conf': [
        {'title': 'Fund finance programme', 'client': 'A European sovereign wealth fund',
         'industry': 'Financial services',
         'description': ['Set up a subscription facility programme for a sovereign wealth fund.'],
         'value': 'Confidential', 'cross': 'Yes', 'jurisdictions': ['Luxembourg', 'Ireland'],
         'lead': [('Edmund Hartigan', 'London', 'Fund finance')],
         'team': [], 'firms': [],
         'start': 'January 2024', 'end': 'June 2024'},
    ],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'samples')
    write_docx(os.path.join(out, 'legal500_old_blank.docx'), build(),
               title='Legal 500 submission form (older template)')
    write_docx(os.path.join(out, 'legal500_old_filled.docx'), build(FILLED),
               title='Legal 500 submission – Northgate Abernethy LLP')


if __name__ == '__main__':
    main()
