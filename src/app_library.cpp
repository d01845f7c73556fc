// The App shared library is the sum of the modules below src/; this unit only
// gives the library a translation unit of its own.
