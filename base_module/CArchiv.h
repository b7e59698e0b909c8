// CArchiv: the archive interface of serialize2. The library holds no
// implementation; callers supply one. While isLoading() is true objects read
// their fields with the load operations, otherwise they store them and call
// separator() where their record says.
#ifndef ML_CARCHIV_H
#define ML_CARCHIV_H

#include <cstdint>
#include <string>

template <class T>
class CObject;

class CArchiv {
 public:
  virtual ~CArchiv() = default;

  virtual bool isLoading() = 0;
  virtual void separator() = 0;

  virtual void storeFloat(float& value) = 0;
  virtual void storeDouble(double& value) = 0;
  virtual void storeInt(int32_t& value) = 0;
  virtual void storeUnsignedLong(uint64_t& value) = 0;
  virtual void storeBool(bool& value) = 0;
  virtual void storeString(std::string& value) = 0;
  virtual void storeObject(CObject<float>& object) = 0;
  virtual void storeObject(CObject<double>& object) = 0;

  virtual void loadFloat(float& value) = 0;
  virtual void loadDouble(double& value) = 0;
  virtual void loadUnsignedInt(uint32_t& value) = 0;
  virtual void loadInt(int32_t& value) = 0;
  virtual void loadBool(bool& value) = 0;
  virtual void loadString(std::string& value) = 0;
  // The caller creates the object; the archive fills it.
  virtual void loadObject(CObject<float>& object) = 0;
  virtual void loadObject(CObject<double>& object) = 0;
};

#endif
