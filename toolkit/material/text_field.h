#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/widgets/editable_text.h"

namespace toolkit {

enum class TextInputType { text, number, multiline, url, emailAddress };

struct InputDecoration {
  std::string labelText;
  std::string hintText;
  std::optional<IconData> prefixIcon, suffixIcon;
  WidgetRef suffix;
  std::string errorText;
  bool isDense = false;  // the compact padding
};

struct TextFieldOptions {
  TextEditingController* controller = nullptr;
  InputDecoration decoration;
  int maxLines = 1;  // 0: grows without limit
  int minLines = 1;
  TextInputType keyboardType = TextInputType::text;
  bool obscureText = false;
  bool enabled = true;
  bool readOnly = false;
  std::optional<TextStyle> style;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
  // Form fields: an error text for the value, or none.
  std::function<std::optional<std::string>(const std::string&)> validator;
  // A field of several lines submits on Enter too; Shift+Enter starts a new line.
  bool enterSubmits = false;
  Key key;
};

// A decorated editable field: label, hint while empty, prefix and suffix icons, error line.
class TextField : public StatefulWidget {
 public:
  explicit TextField(TextFieldOptions o) : StatefulWidget(o.key), options(std::move(o)) {}
  std::unique_ptr<StateBase> createState() const override;
  TextFieldOptions options;
};

// A field that takes part in the nearest Form's validation.
class TextFormField : public TextField {
 public:
  using TextField::TextField;
};

class FormState;

// A field a Form validates and resets.
class FormFieldBase {
 public:
  virtual ~FormFieldBase() = default;
  // Runs the validator and shows its text; true when there is none.
  virtual bool validate() = 0;
  virtual void reset() = 0;
};

class TextFieldState : public State<TextField>, public FormFieldBase {
 public:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;
  TextEditingController& controller() { return widget().options.controller ? *widget().options.controller : own_; }
  bool validate() override;
  void reset() override { setState([&] { error_.reset(); }); }

 private:
  FormState* form_ = nullptr;
  TextEditingController own_;
  FocusNode focus_;  // the field draws its focused border while this has focus
  std::optional<std::string> error_;
  ListenerId listener_ = 0, focusListener_ = 0;
  TextEditingController* listened_ = nullptr;
};

class FormState;

class Form : public StatefulWidget {
 public:
  explicit Form(WidgetRef child, Key key = {}) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::unique_ptr<Element> createElement() const override;
  static FormState* maybeOf(BuildContext& context);
  WidgetRef child;
};

class FormState : public State<Form> {
 public:
  WidgetRef build(BuildContext&) override { return widget().child; }
  // Validates every field (all of them show their texts); true when all pass.
  bool validate();
  void reset();
  void add(FormFieldBase* f) { fields_.push_back(f); }
  void remove(FormFieldBase* f) { std::erase(fields_, f); }

 private:
  std::vector<FormFieldBase*> fields_;
};

}  // namespace toolkit
