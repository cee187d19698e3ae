# The older-form tests open their outputs in LibreOffice Writer.
qv_ensure_packages libreoffice-writer-nogui
