# The layers of app/: every folder is one library, and names here the folders it uses.
# The build refuses an #include of a folder that is not named, and a cycle among the names
# (cmake/layers.cmake checks both when configuring, and the test `layers` again).
# Lower layers first.
set(QV_LAYERS util opc docx_io model xlsx_io doc_convert mapping chambers legal500 legal500_old legal500_flat
    identify referees convert api cli main_web)

set(QV_USES_util)
set(QV_USES_opc util)
set(QV_USES_model util docx_io)
set(QV_USES_docx_io util opc)
set(QV_USES_xlsx_io util opc)
set(QV_USES_doc_convert util)
set(QV_USES_mapping model)
set(QV_USES_chambers util model docx_io)
set(QV_USES_legal500_old util model docx_io legal500)
set(QV_USES_legal500_flat util model docx_io legal500 legal500_old)
set(QV_USES_legal500 util model docx_io)
set(QV_USES_identify util docx_io legal500)
set(QV_USES_referees util xlsx_io)
set(QV_USES_convert util model docx_io xlsx_io doc_convert mapping chambers legal500 legal500_old legal500_flat
    identify referees)
set(QV_USES_api util model docx_io xlsx_io doc_convert mapping chambers identify referees convert)
set(QV_USES_cli util api)
set(QV_USES_main_web util api)

