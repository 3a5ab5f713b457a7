# The engine's loops are compiled once per instruction set; the plug-in stays loadable on any x86-64
# processor and picks the widest set at run time. Multiplies and adds may fuse there: the engine's
# results are held to an accuracy, not to particular bits.
set_source_files_properties("${PROJECT_SOURCE_DIR}/engine/EngineKernelsAvx2.cpp"
    DIRECTORY "${PROJECT_SOURCE_DIR}/formats"
    PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=fast")
set_source_files_properties("${PROJECT_SOURCE_DIR}/engine/EngineKernelsAvx512.cpp"
    DIRECTORY "${PROJECT_SOURCE_DIR}/formats"
    PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx2;-mfma;-ffp-contract=fast")
