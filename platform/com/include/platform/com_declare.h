// One list of an interface's methods makes the interface, its description for the
// object layer and its client proxy (com_interface.h), so a method is written
// once. The list is a macro that applies its first argument to every method in
// slot order, handing on its second argument (the interface); every line of the
// list but its last ends in a backslash:
//
//   #define ITHING_METHODS(M, I)
//     /* Adds two numbers. */
//     M(I, Add, (LONG a, LONG b, LONG* sum), (a, b, sum))
//     /* Answers a copy of the string. */
//     M(I, Echo, (BSTR in, BSTR* out), (in, out))
//   PLATFORM_COM_INTERFACE(IThing, IUnknown, make_guid(...), ITHING_METHODS)
//
// Each entry gives the method's name, its parameter list and the names of its
// parameters in the same order; the compiler checks the names against the
// parameters where the proxy forwards them. Comments inside the list must be
// /* */ comments (a // comment would swallow the line continuation). Every method
// returns HRESULT. The interface is declared at global scope, where the macro
// must be used, and registered with the object layer (PLATFORM_COM_REGISTER).
#pragma once
#include "platform/com_interface.h"

// The pure method of the interface.
#define PLATFORM_COM_METHOD_PURE(I, name, params, args) virtual HRESULT name params = 0;
// The method's slot in the description.
#define PLATFORM_COM_METHOD_SLOT(I, name, params, args) , &I::name
// The proxy's method, which forwards its arguments to the slot.
#define PLATFORM_COM_METHOD_PROXY(I, name, params, args) \
  HRESULT name params override { return call<&I::name> args; }

// Declares interface `Name` deriving from `Base` with interface id `iidValue`, its
// description and its proxy, all from the method list `METHODS`.
#define PLATFORM_COM_INTERFACE(Name, Base, iidValue, METHODS)                                 \
  struct Name : Base {                                                                        \
    static constexpr IID iid = iidValue;                                                      \
    METHODS(PLATFORM_COM_METHOD_PURE, Name)                                                   \
   protected:                                                                                 \
    ~Name() = default;                                                                        \
  };                                                                                          \
  template <>                                                                                 \
  struct platform::com::Interface<Name>                                                       \
      : platform::com::Describe<Name METHODS(PLATFORM_COM_METHOD_SLOT, Name)> {               \
    struct Proxy : ProxyBase {                                                                \
      using ProxyBase::ProxyBase;                                                             \
      METHODS(PLATFORM_COM_METHOD_PROXY, Name)                                                \
    };                                                                                        \
  };                                                                                          \
  PLATFORM_COM_REGISTER(Name)
