// the archiver library core
