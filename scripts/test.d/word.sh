# The Word layer tests open written packages with LibreOffice headless.
qv_ensure_packages libreoffice-writer-nogui
