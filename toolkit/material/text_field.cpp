/*
 * Builds a decorated text input and the form that checks a group of them. On start a field looks
 * upwards for the nearest form and registers itself there, and on dispose it takes itself out
 * again, since the form keeps plain pointers. The form's validate() and reset() walk those
 * pointers, and each field stores its own error and rebuilds. A field also rebuilds when its
 * controller or its focus changes.
 */
#include "toolkit/material/text_field.h"

#include "toolkit/material/theme.h"

namespace toolkit {

namespace {
// Adds no behaviour: the distinct type is what maybeOf searches for. Its cast to FormState holds
// because Form::createElement alone makes these elements.
class FormElement : public StatefulElement {};
}  // namespace

std::unique_ptr<StateBase> TextField::createState() const { return std::make_unique<TextFieldState>(); }
std::unique_ptr<StateBase> Form::createState() const { return std::make_unique<FormState>(); }
std::unique_ptr<Element> Form::createElement() const { return std::make_unique<FormElement>(); }

FormState* Form::maybeOf(BuildContext& context) {
  auto* e = context.findAncestor<FormElement>();
  return e ? static_cast<FormState*>(&e->state()) : nullptr;
}

bool FormState::validate() {
  bool ok = true;
  // The call stands left of && so that it runs even after a field has failed. The other way round,
  // fields after the first failure would show no error. A form without fields passes.
  for (auto* f : fields_) ok = f->validate() && ok;
  return ok;
}

void FormState::reset() {
  // Clears the shown errors; the text typed into the fields stays.
  for (auto* f : fields_) f->reset();
}

void TextFieldState::initState() {
  if ((form_ = Form::maybeOf(context()))) form_->add(this);
  // Remembered so that dispose() removes the listener from the very object it was added to;
  // controller() reads the current widget and may give another one by then.
  listened_ = &controller();
  listener_ = listened_->addListener([this] { setState(); });
  focusListener_ = focus_.addListener([this] { setState(); });
}

void TextFieldState::dispose() {
  if (form_) form_->remove(this);
  listened_->removeListener(listener_);
  focus_.removeListener(focusListener_);
}

bool TextFieldState::validate() {
  std::optional<std::string> e;
  // Without a validator the field passes, and any earlier error is cleared below.
  if (widget().options.validator) e = widget().options.validator(controller().text());
  setState([&] { error_ = e; });
  return !e;
}

WidgetRef TextFieldState::build(BuildContext& context) {
  const ThemeData& t = Theme::of(context);
  const TextFieldOptions& o = widget().options;
  const InputDecorationTheme& d = t.inputDecorationTheme;
  const ColorScheme& c = t.colorScheme;
  // The validator's error goes before the decoration's. Once validation passes, the decoration's
  // text shows again.
  std::string error = error_.value_or(o.decoration.errorText);
  Widgets row;
  Color iconColor = c.onSurfaceVariant;
  if (o.decoration.prefixIcon) row.push_back(Icon(*o.decoration.prefixIcon, 20, iconColor));
  TextStyle style = o.style.value_or(t.textTheme.bodyLarge);
  // A multiline field left at the default of one line grows without limit; one that asks for, say,
  // 5 lines keeps 5.
  int maxLines = o.keyboardType == TextInputType::multiline && o.maxLines == 1 ? 0 : o.maxLines;
  Widgets inner;
  // Placed in the stack before the editable text, so it lies beneath it. The controller's listener
  // rebuilds the field, which removes the hint at the first character.
  if (!o.decoration.hintText.empty() && controller().text().empty()) {
    TextStyle hint = style;
    hint.color = c.onSurfaceVariant.withOpacity(0.6);
    if (d.hintStyle) hint = *d.hintStyle;
    inner.push_back(Text(o.decoration.hintText, {.style = hint, .key = Key("hint")}));
  }
  inner.push_back(EditableText({.controller = &controller(),
                                .focusNode = &focus_,
                                .style = style,
                                .maxLines = maxLines,
                                .obscureText = o.obscureText,
                                .readOnly = o.readOnly,
                                .enabled = o.enabled,
                                .onChanged = o.onChanged,
                                .onSubmitted = o.onSubmitted,
                                .enterSubmits = o.enterSubmits}));
  // Takes a line as 1.2 times the font size: size 16 with minLines 3 gives at least 57.6. Values
  // below 1 count as one line.
  double minHeight = style.fontSize * 1.2 * std::max(1, o.minLines);
  row.push_back(Expanded(ConstrainedBox({0, kInfinity, minHeight, kInfinity}, Stack(inner))));
  if (o.decoration.suffix) row.push_back(o.decoration.suffix);
  if (o.decoration.suffixIcon) row.push_back(Icon(*o.decoration.suffixIcon, 20, iconColor));
  BoxDecoration box{.color = d.filled ? d.fillColor : std::nullopt, .borderRadius = BorderRadius::circular(d.radius)};
  // The order sets the priority: an error border wins over the focus border, and a disabled field
  // never gets the focus border.
  if (!error.empty()) {
    box.border = BorderSide{c.error, 1};
  } else if (focus_.hasFocus() && o.enabled) {
    box.border = d.focusedBorder.value_or(BorderSide{c.primary, 2});
  } else if (d.enabledBorder) {
    box.border = d.enabledBorder;
  }
  Widgets column;
  if (!o.decoration.labelText.empty()) {
    TextStyle label = d.labelStyle.value_or(t.textTheme.bodySmall);
    column.push_back(Text(o.decoration.labelText, {.style = label}));
  }
  const EdgeInsets padding = o.decoration.isDense ? EdgeInsets::symmetric(12, 8) : d.contentPadding;
  column.push_back(Container({.padding = padding, .decoration = box, .child = Row(row, {.spacing = 8})}));
  if (!error.empty()) {
    TextStyle es = t.textTheme.bodySmall;
    es.color = c.error;
    column.push_back(Text(error, {.style = es}));
  }
  return Semantics({.label = o.decoration.labelText,
                    .enabled = o.enabled,
                    .child = Column(column, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 4})});
}

}  // namespace toolkit
