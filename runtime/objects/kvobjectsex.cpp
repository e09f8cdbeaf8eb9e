// KVObjectsEx: the shared class library of the parameter-object bases.
