# Referee sheets: openpyxl reads written workbooks back; LibreOffice Calc opens them.
qv_ensure_packages python3-openpyxl libreoffice-calc-nogui
