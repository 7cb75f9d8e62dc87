// The files zetexp.rc includes, carried by the module beside the .rc text for the Win32
// stand-in off Windows (windres reads them from this folder on Windows): name, text, then null.
extern "C" {
extern const char zetexp_resource_h_text[];
extern const char* const zetexp_rc_includes[];
const char* const zetexp_rc_includes[] = {"resource.h", zetexp_resource_h_text, nullptr};
}
