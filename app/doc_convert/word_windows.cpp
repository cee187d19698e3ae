// Microsoft Word on Windows: in-process automation over late-bound IDispatch, then the same
// steps through a PowerShell script.
#ifdef _WIN32

#include "doc_convert/detail.h"

#include "util/text.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#ifdef _MSC_VER
#pragma comment(lib, "ole32.lib")
#pragma comment(lib, "oleaut32.lib")
#endif

namespace qv::doc_convert::detail {

namespace {

// UTF-8 to UTF-16, as COM strings need. The explicit length keeps a terminator out of the result.
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// With len -1 the input is null-terminated and the terminator is counted in n, so it is removed at
// the end. With an explicit length nothing extra is produced. A null pointer gives an empty
// string, which covers an exception without a description.
std::string narrow(const wchar_t* w, int len = -1) {
  if (!w) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, s.data(), n, nullptr, nullptr);
  if (len < 0 && !s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// Bytes in the system's preferred encoding as UTF-8; undecodable bytes become U+FFFD.
std::string decode_system(const std::string& bytes) {
  if (bytes.empty()) return {};
  UINT cp = GetACP();
  if (cp == 0) cp = 1252;
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // If the code page conversion fails altogether, the bytes are still turned into valid UTF-8
  // rather than lost.
  if (n <= 0) return text::sanitize_utf8(bytes);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
  return narrow(w.c_str(), static_cast<int>(w.size()));
}

std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// Gives text such as "com_error(0x80080005 CO_E_SERVER_EXEC_FAILURE, CoCreateInstance)". com_hint
// searches it for SERVER_EXEC_FAILURE and for 5408, so changes to the wording must keep those
// matches working.
std::string failure_text(const std::string& call, HRESULT hr, const std::string& description) {
  std::string t = "com_error(" + hex8(static_cast<uint32_t>(hr));
  if (hr == CO_E_SERVER_EXEC_FAILURE) t += " CO_E_SERVER_EXEC_FAILURE";
  t += ", " + call;
  if (!description.empty()) t += ", " + description;
  return t + ")";
}

// Ties COM initialisation to a scope. CoUninitialize must balance successful calls only, so a
// thread already set up in another mode is usable but is not uninitialised here.
struct ComInit {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComInit() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  // Already initialised in another mode on this thread still lets us call out.
  bool usable() const { return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE; }
};

// Owns one VARIANT. A move leaves the source empty, so a string or object inside it is released
// once.
class Var {
 public:
  Var() { VariantInit(&v); }
  Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  Var& operator=(Var&&) = delete;
  ~Var() { VariantClear(&v); }
  static Var boolean(bool b) {
    Var x;
    x.v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped instead of assigned.
    x.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
  }
  static Var integer(long i) {
    Var x;
    x.v.vt = VT_I4;
    x.v.lVal = i;
    return x;
  }
  static Var string(const std::wstring& s) {
    Var x;
    x.v.vt = VT_BSTR;
    // Allocates a copy of the text, which VariantClear frees in the destructor.
    x.v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return x;
  }
  VARIANT v;
};

// Owns one reference to a COM object. The constructor takes over a reference the caller already
// holds and does not add another.
class Disp {
 public:
  Disp() = default;
  explicit Disp(IDispatch* p) : p_(p) {}
  Disp(Disp&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Disp& operator=(Disp&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Disp(const Disp&) = delete;
  Disp& operator=(const Disp&) = delete;
  ~Disp() { reset(); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  IDispatch* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Late-bound call; arguments in the method's own order. Throws ComError.
  Var call(const wchar_t* name, WORD flags, std::vector<Var> args = {}) const {
    // The name is looked up at run time, so no Word type library is needed, and a member that this
    // Word lacks appears here as a ComError.
    DISPID id = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    HRESULT hr = p_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw ComError(failure_text(narrow(name), hr, ""), static_cast<uint32_t>(hr), 0);
    // Invoke expects the last argument first: for Open the password lands at index 0 and the file
    // name at the end. These are shallow copies that args still owns, so they must not be cleared
    // and args has to outlive the call.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // In a property assignment the new value must be passed as a named argument with the id
    // DISPID_PROPERTYPUT.
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT bad_arg = 0;
    Var result;
    hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                    (flags & DISPATCH_PROPERTYPUT) ? nullptr : &result.v, &info, &bad_arg);
    if (FAILED(hr)) {
      uint32_t scode = 0;
      std::string description;
      if (hr == DISP_E_EXCEPTION) {
        // A server may postpone filling in the error details, so they are requested before any
        // field is read.
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        // A server reports its error in either scode or wCode; whichever is set goes on to
        // com_hint.
        scode = info.scode ? static_cast<uint32_t>(info.scode) : info.wCode;
        description = narrow(info.bstrDescription);
        // The caller of Invoke owns these three strings. The description has been copied by narrow
        // before it is freed.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
      }
      throw ComError(failure_text(narrow(name), hr, description), static_cast<uint32_t>(hr), scode);
    }
    return result;
  }
  void put(const wchar_t* name, Var value) const {
    std::vector<Var> args;
    args.push_back(std::move(value));
    call(name, DISPATCH_PROPERTYPUT, std::move(args));
  }
  Disp object(const wchar_t* name, WORD flags, std::vector<Var> args = {}) const {
    Var r = call(name, flags, std::move(args));
    if (r.v.vt != VT_DISPATCH || !r.v.pdispVal)
      throw ComError(failure_text(narrow(name), E_NOINTERFACE, "no object returned"), E_NOINTERFACE, 0);
    IDispatch* p = r.v.pdispVal;
    // r gives up its own reference when it goes out of scope, so the returned Disp needs one of
    // its own.
    p->AddRef();
    return Disp(p);
  }

 private:
  IDispatch* p_ = nullptr;
};

ComError com_failure(const std::string& call, HRESULT hr) {
  return ComError(failure_text(call, hr, ""), static_cast<uint32_t>(hr), 0);
}

// The running Word the user already has, if any.
Disp attach_running(const CLSID& clsid) {
  IUnknown* unknown = nullptr;
  if (FAILED(GetActiveObject(clsid, nullptr, &unknown)) || !unknown) return {};
  IDispatch* dispatch = nullptr;
  HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  // QueryInterface added a separate reference for dispatch, so this one is released whether or not
  // the query succeeded.
  unknown->Release();
  return SUCCEEDED(hr) ? Disp(dispatch) : Disp();
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(u8path(path), ec);
}

}  // namespace

// Attaches to a running Word or starts one, opens the source read-only, saves it to output and
// closes it. A failure while starting or driving Word leaves a note and returns false, so the
// caller can try another way.
bool word_com(const std::string& source, const std::string& output) {
  // Declared first so that it is destroyed last: the COM objects below must be released before
  // CoUninitialize.
  ComInit init;
  if (!init.usable()) return false;

  CLSID clsid{};
  HRESULT class_hr = CLSIDFromProgID(widen(kWordProgId).c_str(), &clsid);
  Disp app = SUCCEEDED(class_hr) ? attach_running(clsid) : Disp();
  bool started_here = false;
  std::set<long long> before;
  if (!app) {
    ComError last = com_failure("CLSIDFromProgID", class_hr);
    // Two attempts with a two-second pause between them. A round that yields no Word stores its
    // reason in last, so the note describes the latest failure.
    for (int attempt = 0; attempt < 2 && !app; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(2));
      // Taken again right before each start, so that the comparison further down sees as few
      // unrelated changes as possible.
      before = winword_pids();
      if (FAILED(class_hr)) {
        class_hr = CLSIDFromProgID(widen(kWordProgId).c_str(), &clsid);
        if (FAILED(class_hr)) {
          last = com_failure("CLSIDFromProgID", class_hr);
          continue;
        }
      }
      IDispatch* p = nullptr;
      HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p));
      if (SUCCEEDED(hr) && p) {
        app = Disp(p);
      } else {
        last = com_failure("CoCreateInstance", hr);
      }
    }
    if (!app) {
      note(com_hint(last.failure()));
      return false;
    }
    started_here = true;
  }

  bool ok = false;
  try {
    if (started_here) {
      // Hiding the window is not essential, so a refusal is ignored and the conversion goes on.
      try {
        app.put(L"Visible", Var::boolean(false));
      } catch (const ComError&) {
      }
      std::set<long long> after = winword_pids();
      std::vector<long long> fresh;
      for (long long pid : after)
        if (!before.count(pid)) fresh.push_back(pid);
      // A process is recorded as ours only when exactly one is new: {100} before and {100, 240}
      // after gives 240. With two new ones, either might be a Word the user has just opened, so
      // none is recorded.
      if (fresh.size() == 1) set_spawned_word(fresh.front());
    }
    // Zero turns off Word's alerts, which could otherwise wait for an answer that no one is there
    // to give.
    try {
      app.put(L"DisplayAlerts", Var::integer(0));
    } catch (const ComError&) {
    }
    Disp documents = app.object(L"Documents", DISPATCH_PROPERTYGET);
    // The arguments are positional, so their order must stay that of Word's Open method; the
    // PowerShell script passes the same five.
    std::vector<Var> open_args;
    open_args.push_back(Var::string(widen(source)));  // FileName
    open_args.push_back(Var::boolean(false));         // ConfirmConversions
    open_args.push_back(Var::boolean(true));          // ReadOnly
    open_args.push_back(Var::boolean(false));         // AddToRecentFiles
    // With a password supplied, a protected document fails with an error instead of prompting for
    // one. Unprotected documents ignore it.
    open_args.push_back(Var::string(widen(kDummyPassword)));  // PasswordDocument
    Disp doc = documents.object(L"Open", DISPATCH_METHOD, std::move(open_args));
    std::vector<Var> save_args;
    save_args.push_back(Var::string(widen(output)));
    save_args.push_back(Var::integer(kWordSaveFormat));
    doc.call(L"SaveAs2", DISPATCH_METHOD, std::move(save_args));
    std::vector<Var> close_args;
    close_args.push_back(Var::boolean(false));  // SaveChanges
    doc.call(L"Close", DISPATCH_METHOD, std::move(close_args));
    // Checked after Close, when Word has finished with the file; calls that raised no error do not
    // prove that it was written.
    ok = file_exists(output);
  } catch (const ComError& e) {
    note(com_hint(e.failure()));
    ok = false;
  }
  // A Word the user already had open stays open.
  if (started_here) {
    try {
      std::vector<Var> quit_args;
      quit_args.push_back(Var::integer(0));  // do not save changes
      app.call(L"Quit", DISPATCH_METHOD, std::move(quit_args));
    } catch (const ComError&) {
    }
  }
  return ok;
}

bool word_powershell(const std::string& source, const std::string& output) {
  // The variable names must match those that powershell_command reads.
  ProcessResult r = run_process({"powershell", "-NoProfile", "-NonInteractive", "-Command", powershell_command()},
                                milliseconds(90'000), {{"QV_SRC", source}, {"QV_OUT", output}});
  if (!r.started || r.timed_out) {
    // Cut as code points, so the limit of 110 cannot split a UTF-8 sequence and leave a broken
    // character in the note.
    std::u32string why = text::to_u32(r.failure);
    if (why.size() > 110) why.resize(110);
    note("Driving Word via PowerShell failed (" + text::from_u32(why) + ").");
    return false;
  }
  if (r.exit_status != 0) {
    note(powershell_failure_note(r.exit_status, decode_system(r.error_output)));
    return false;
  }
  // As in word_com, success means that the output file exists.
  return file_exists(output);
}

// Without Word's class registered both paths can only fail; staying silent lets the next
// converter, or the "no installed converter" sentence, speak instead of a Word error code.
bool word_installed() {
  ComInit init;
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(widen(kWordProgId).c_str(), &clsid));
}

bool word_windows(const std::string& source, const std::string& output) {
  if (!word_installed()) return false;
  // PowerShell is tried only after word_com returns false, so a note from the first route may
  // already exist when the second one succeeds.
  return word_com(source, output) || word_powershell(source, output);
}

}  // namespace qv::doc_convert::detail

#endif
