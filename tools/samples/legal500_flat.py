#!/usr/bin/env python3
"""Builds a "flattened" copy of a filled current Legal 500 submission: the content
controls are gone and their answers stand as plain text in the tables. Fictional data.

    python3 tools/samples/legal500_flat.py [OUTPUT_DIR]   (default: samples/)

Writes legal500_flat_filled.docx. Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from legal500_old import hdr, hyperlink_para, lab, para, table, write_docx  # noqa: E402

ARTICLE = 'https://lawweekly.example/deals/2024/harbour-line-refinancing'


def lawyer(heading, ranked, name, location, ranked_prev, supporting):
    labels = [lab('Name'), lab('Location')] + ([lab('Ranked in the previous edition?')] if ranked else [])
    answers = [name, location] + ([ranked_prev] if ranked else [])
    return table([[hdr(heading)], labels, answers, [lab('Supporting information')],
                  [[para(p) for p in supporting]]], 3 if ranked else 2)


def people(label, header, rows):
    out = [[lab(label)], [lab(h) for h in header]]
    out += [list(r) for r in rows] or [['', '', '']]
    return out


def matter(heading, m):
    rows = [[hdr(heading)],
            [lab('Name of client'), lab('Industry sector')],
            [m['client'], m['industry']],
            [lab('Matter description')],
            [m['description']],
            [lab('Deal value'), m['value']],
            [lab('Was it cross-border?'), m['cross']],
            [lab('Jurisdiction(s) involved')]]
    rows += [[j] for j in m['jurisdictions']]
    rows += people('Lead partner(s)', ['Name', 'Office', 'Practice area'], m['lead'])
    rows += people('Other key team members', ['Name', 'Office', 'Practice area'], m['team'])
    rows += people('Other firms advising', ['Firm name', 'Role details', 'Advising'], m['firms'])
    rows += [[lab('Start date'), lab('End date')], [m['start'], m['end']]]
    return table(rows, 3)


def build():
    b = [para('The Legal 500 – Submission form', 'Heading1'),
         para('If your practice area is not listed, type in this box ► Poland - Banking and finance'),
         para('Firm name'), table([['Wolska Brandt Sp.k.']], 1),
         para('Contact details'),
         table([[lab('Name'), lab('Job title'), lab('Email'), lab('Phone')],
                ['Agata Lis', 'Marketing Manager', 'agata.lis@wolskabrandt.example', '+48 22 555 0147']], 4),
         para('Team or department name'), table([['Banking & Finance']], 1),
         para('Head(s) of team'),
         table([[lab('Name'), lab('Location')], ['Anna Nowak', 'Warsaw'], ['Piotr Zielinski', 'Krakow'],
                [('Right-click to insert row', 1, None)]], 2),
         para('Team size'),
         table([[lab('Number of partners'), '6', lab('Number of other lawyers'), '21']], 4),
         para('What sets your practice apart?'),
         table([[[para('The only Polish team with a dedicated sustainable-finance desk.'),
                  para('We advised on 30 syndicated loans in 2024.')]]], 1),
         para('What do you think of our coverage of your practice?'),
         table([['We would like the guide to cover restructuring work as well.']], 1),
         para('Clients'),
         table([[lab('Active key clients (publishable)'), lab('New client?')],
                ['Bank Polesie S.A.', 'Yes'], ['Harbour Line Logistics', 'No'],
                [('Right-click to add more rows', 1, None)]], 2),
         para(),
         table([[lab('Active key clients (non-publishable)'), lab('New client?')],
                ['A regional energy utility', 'tak']], 2),
         para('Leading partners'),
         lawyer('Partner: leading partner 1', True, 'Anna Nowak', 'Warsaw', 'Yes',
                ['Leads the syndicated lending practice.', 'Advised on the Harbour Line refinancing.']),
         para(),
         lawyer('Partner: leading partner 2', True, '', '', '', ['']),
         para(),
         lawyer('Partner: next generation partner 1', False, 'Marek Dudek', 'Warsaw', '',
                ['Acted for lenders on four project financings.']),
         para(),
         lawyer('Associate: leading associate 1', False, 'Ewa Kaczmarek', 'Krakow', '',
                ['Runs the team’s regulatory workstream.']),
         para('Work highlights'),
         matter('Publishable matter 1', {
             'client': 'Harbour Line Logistics', 'industry': 'Transport and logistics',
             'description': [para('Advised Harbour Line on the PLN 900m refinancing of its port terminals.'),
                             hyperlink_para('Press coverage: ', 'rId10', 'Law Weekly article')],
             'value': 'PLN 900m', 'cross': 'Yes', 'jurisdictions': ['Poland', 'N/A', 'Germany'],
             'lead': [('Anna Nowak (Partner).', 'Warsaw', 'Banking')],
             'team': [('Ewa Kaczmarek', 'Krakow', '')],
             'firms': [('Halden & Roe LLP', 'counsel', 'the lenders'), ('Beta & Co', '', '')],
             'start': 'March 2024', 'end': 'November 2024'}),
         para(),
         matter('Non-publishable matter 1', {
             'client': '', 'industry': '', 'description': [para('Refinancing for an energy utility.')],
             'value': '', 'cross': 'No', 'jurisdictions': ['N/A'], 'lead': [], 'team': [], 'firms': [],
             'start': '', 'end': ''}),
         para(),
         matter('Non-publishable matter 2', {
             'client': '', 'industry': '', 'description': [para('')],
             'value': '', 'cross': '', 'jurisdictions': [''], 'lead': [], 'team': [], 'firms': [],
             'start': '', 'end': ''}),
         ]
    return ''.join(b)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'samples')
    rel = ('<Relationship Id="rId10" '
           'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" '
           'Target="%s" TargetMode="External"/>' % ARTICLE)
    write_docx(os.path.join(out, 'legal500_flat_filled.docx'), build(), rel,
               title='Legal 500 submission – Wolska Brandt (flattened copy)')


if __name__ == '__main__':
    main()
