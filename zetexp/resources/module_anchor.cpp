// The loadable module is the plug-in library as a whole; this file only gives the module
// target a source of its own.
