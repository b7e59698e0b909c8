// CObjectFactory: makes library objects by class name from plug-ins.
//
// For a class N the plug-in is the shared object "NFactory.so", found by the
// dynamic loader's own search rules; it exports, unmangled,
//   CObject<float>*  create_float();   // DATATYPE 1
//   CObject<double>* create_double();  // DATATYPE 2
// each returning a new object of class N (or null). produceObject hands that
// pointer back as void*: a CObject<float>* for type 1, a CObject<double>* for
// type 2. The caller owns the object and deletes it through its virtual
// destructor.
//
// Only identifiers (letters, digits, underscore) are accepted as class names,
// so a name read from a file cannot point the loader at a path. Plug-ins stay
// loaded for the life of the process, so objects they made stay valid.
// The factory is process-wide and used from one thread at a time.
#ifndef ML_COBJECTFACTORY_H
#define ML_COBJECTFACTORY_H

#include <map>
#include <string>

#include "CObject.h"

class CObjectFactory {
 public:
  // The instance, made on the first call of instance().
  static CObjectFactory* pinstance;
  static CObjectFactory* instance();

  // A new object, or null when the name is refused, the plug-in does not open
  // (after "dlopen error: Cannot open shared object <file>" on standard
  // output), it lacks the creation function, or type is neither 1 nor 2 (the
  // string form then writes "CObjectFactory: Unknown data type!").
  void* produceObject(std::string name, DATATYPE type);
  void* produceObject(const char* name, DATATYPE type);
  // Whether the plug-in of the class opens (it becomes the open one); silent.
  bool canProduce(std::string name);
  bool canProduce(const char* name);

  // True for a non-empty run of letters, digits and underscores.
  static bool isClassName(const std::string& name);

  CObjectFactory(const CObjectFactory&) = delete;
  CObjectFactory& operator=(const CObjectFactory&) = delete;

 private:
  CObjectFactory() = default;
  ~CObjectFactory() = default;

  // The handle of the plug-in of name, opening it when needed; null on failure.
  void* openPlugin(const std::string& name, bool report);
  void* create(void* handle, DATATYPE type);

  std::string m_sLibName;       // file name of the plug-in used last
  void* m_pHandle = nullptr;    // its handle
  std::map<std::string, void*> m_loaded;  // every plug-in opened so far
};

#endif
