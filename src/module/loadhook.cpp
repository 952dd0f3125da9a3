// The load-time step of the library. This object is linked after everything
// else (see CMakeLists.txt), so its constructor runs after every static
// initialiser of the library.

namespace norva::module {
void load() noexcept;
}

extern "C" __attribute__((constructor)) void norvaModuleLoadHook()
{
    norva::module::load();
}
