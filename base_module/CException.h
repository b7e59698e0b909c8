// CException: the exception of the learning library and of the image library.
//
// The learning library's build traces what() and destruction on standard output;
// a build with ML_EXCEPTION_QUIET defined (the image library's copy) writes nothing.
#ifndef ML_CEXCEPTION_H
#define ML_CEXCEPTION_H

#include <exception>
#include <string>

class CException : public std::exception {
 public:
  explicit CException(const std::string& message);
  // Formats by the printf rules into at most 999 characters.
  explicit CException(const char* format, ...) __attribute__((format(printf, 2, 3)));
  CException(const CException& other);
  CException& operator=(const CException& other);
  ~CException() noexcept override;

  const char* what() const noexcept override;

 private:
  std::string m_sMessage;
};

#endif
