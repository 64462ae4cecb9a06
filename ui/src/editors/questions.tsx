// The program's own questions (a name to type, an action to confirm) in place of the web view's prompt and
// confirm boxes, which carry the web view's title instead of the program's. One question at a time; asking
// resolves with the answer once the user has given it.
import { useState, useSyncExternalStore } from 'react';
import { ModalActions, ModalFrame, NameField } from './ModalFrame';

interface Question {
  title: string;
  message: string;
  action: string;
  /** A name to type, starting from `value`. */
  field?: { label: string; value: string };
  /** The typed name ('' without a field), or null when the user cancelled. */
  answer(given: string | null): void;
}

let current: Question | null = null;
const listeners = new Set<() => void>();

function show(question: Question | null) {
  current = question;
  for (const listener of [...listeners]) listener();
}

function ask<T>(make: (answer: (value: T) => void) => Question): Promise<T> {
  return new Promise<T>((resolve) => {
    show(
      make((value) => {
        show(null);
        resolve(value);
      }),
    );
  });
}

/** The name the user typed (untrimmed), or null when they cancelled. */
export const askName = ({ title, label, value, action }: { title: string; label: string; value: string; action: string }) =>
  ask<string | null>((answer) => ({ title, message: '', action, field: { label, value }, answer }));

/** Whether the user confirmed the action. */
export const askConfirm = ({ title, message, action }: { title: string; message: string; action: string }) =>
  ask<boolean>((answer) => ({ title, message, action, answer: (given) => answer(given !== null) }));

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

function QuestionDialog({ question }: { question: Question }) {
  const [name, setName] = useState(question.field?.value ?? '');
  const cancel = () => question.answer(null);
  const submit = () => question.answer(name);
  return (
    <ModalFrame
      cardClass="question-card"
      titleId="question-title"
      eyebrow="Playlist"
      title={question.title}
      copy={question.message}
      busy={false}
      onClose={cancel}
    >
      {question.field && <NameField label={question.field.label} value={name} opened={question} onChange={setName} onEnter={submit} />}
      <ModalActions busy={false} onCancel={cancel} label={question.action} disabled={false} onSubmit={submit} />
    </ModalFrame>
  );
}

/** Draws the question being asked, if any. */
export function QuestionHost() {
  const question = useSyncExternalStore(subscribe, () => current);
  return question && <QuestionDialog key={question.title + (question.field?.value ?? '')} question={question} />;
}
