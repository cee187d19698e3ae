# The Chambers tests open the written sample form with LibreOffice headless.
qv_ensure_packages libreoffice-writer-nogui
