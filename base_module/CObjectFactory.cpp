/*
 * Creates objects by class name through shared objects that export creation functions. A request
 * goes through openPlugin, which checks the name and finds or opens the plug-in, and then through
 * create, which looks up and calls the function for the element type. Handles stay in m_loaded and
 * are not closed here, since the code of the created objects lives in those plug-ins.
 */
#include "CObjectFactory.h"

#include <dlfcn.h>

#include <iostream>

CObjectFactory* CObjectFactory::pinstance = nullptr;

CObjectFactory* CObjectFactory::instance() {
  if (!pinstance) pinstance = new CObjectFactory();
  return pinstance;
}

bool CObjectFactory::isClassName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void* CObjectFactory::openPlugin(const std::string& name, bool report) {
  if (!isClassName(name)) {
    if (report)
      std::cout << "CObjectFactory: refusing class name \"" << name
                << "\": only letters, digits and underscores are allowed" << std::endl;
    m_sLibName.clear();
    m_pHandle = nullptr;
    return nullptr;
  }
  // CPolynomialKernel becomes CPolynomialKernelFactory.so; with no slash in it, dlopen searches
  // its library paths.
  const std::string file = name + "Factory.so";
  if (m_pHandle && m_sLibName == file) return m_pHandle;
  auto it = m_loaded.find(file);
  // A known handle is reused; a failed open is not recorded, so a later request tries again.
  void* handle = it != m_loaded.end() ? it->second : dlopen(file.c_str(), RTLD_LAZY);
  if (!handle) {
    if (report) std::cout << "dlopen error: Cannot open shared object " << file << std::endl;
    m_sLibName.clear();
    m_pHandle = nullptr;
    return nullptr;
  }
  m_loaded[file] = handle;
  m_sLibName = file;
  m_pHandle = handle;
  return handle;
}

// Any type other than ML_DOUBLE takes the float path, so callers rule out other codes first.
void* CObjectFactory::create(void* handle, DATATYPE type) {
  if (type == ML_DOUBLE) {
    auto f = reinterpret_cast<CObject<double>* (*)()>(dlsym(handle, "create_double"));
    return f ? static_cast<void*>(f()) : nullptr;
  }
  auto f = reinterpret_cast<CObject<float>* (*)()>(dlsym(handle, "create_float"));
  return f ? static_cast<void*>(f()) : nullptr;
}

void* CObjectFactory::produceObject(std::string name, DATATYPE type) {
  void* handle = openPlugin(name, true);
  if (!handle) return nullptr;
  if (type != ML_FLOAT && type != ML_DOUBLE) {
    std::cout << "CObjectFactory: Unknown data type!" << std::endl;
    return nullptr;
  }
  return create(handle, type);
}

void* CObjectFactory::produceObject(const char* name, DATATYPE type) {
  void* handle = openPlugin(name ? name : "", true);
  if (!handle || (type != ML_FLOAT && type != ML_DOUBLE)) return nullptr;
  return create(handle, type);
}

// Does not look up the creation functions, so produceObject can still return null after this gave
// true.
bool CObjectFactory::canProduce(std::string name) {
  return openPlugin(name, false) != nullptr;
}

bool CObjectFactory::canProduce(const char* name) {
  return openPlugin(name ? name : "", false) != nullptr;
}
